// One test of this test program run again in a child process, for tests that
// show two processes write the same bytes: the child's test writes them to a
// file named by an environment variable, and the parent reads them back.
#pragma once

#include <string>
#include <vector>

namespace orv::test {

// Runs the test named testName ("Suite.Name") in a new process of this
// program, with the parent's environment and the given "NAME=value" entries
// added, and returns the bytes of the file out once it has ended. Empty when
// the child could not start or did not end with exit code 0.
std::string RunTestInChild(const std::string& testName, const std::vector<std::string>& environment,
                           const std::string& out);

}  // namespace orv::test

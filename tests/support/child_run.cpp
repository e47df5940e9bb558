/*
 * Reruns one test of the current program in a child process and hands back the file it wrote,
 * blocking until the child ends.
 */
#include "support/child_run.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace orv::test {

std::string RunTestInChild(const std::string& testName, const std::vector<std::string>& environment,
                           const std::string& out) {
  std::string filter = "--gtest_filter=" + testName;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  // These point into env's strings, so env must not grow after this. posix_spawn finds the end by
  // the null entry.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal also gives an empty result, and the file is not read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orv::test

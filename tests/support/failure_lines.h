// Collects the failure lines the engine reports (instead of writing them to
// stderr) for as long as it lives. One at a time per process.
#pragma once

#include <string>
#include <vector>

namespace orv::test {

class FailureLines {
 public:
  FailureLines();
  ~FailureLines();
  FailureLines(const FailureLines&) = delete;
  FailureLines& operator=(const FailureLines&) = delete;

  // The lines so far, in the order written.
  std::vector<std::string> Lines() const;
  // All lines joined with line ends (for failure messages).
  std::string Joined() const;
  // The number of lines that contain part.
  int Count(const std::string& part) const;
  void Clear();
};

}  // namespace orv::test

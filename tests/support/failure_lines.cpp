/*
 * Stores reported lines in process-wide state behind a mutex, since the sink is a plain function
 * and lines may come from different threads.
 */
#include "support/failure_lines.h"

#include <mutex>

#include "platform/diagnostics.h"

namespace orv::test {
namespace {

std::mutex gMutex;
std::vector<std::string> gLines;

void Collect(const std::string& line) {
  std::lock_guard<std::mutex> guard(gMutex);
  gLines.push_back(line);
}

}  // namespace

FailureLines::FailureLines() {
  // Lines left by an earlier instance go before the sink starts adding new ones.
  Clear();
  SetFailureSink(Collect);
}

FailureLines::~FailureLines() { SetFailureSink(nullptr); }

std::vector<std::string> FailureLines::Lines() const {
  std::lock_guard<std::mutex> guard(gMutex);
  return gLines;
}

std::string FailureLines::Joined() const {
  std::string all;
  for (const std::string& line : Lines()) all += line + "\n";
  return all;
}

int FailureLines::Count(const std::string& part) const {
  int n = 0;
  // Counts a line once, however often part occurs in it; an empty part matches every line.
  for (const std::string& line : Lines())
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

void FailureLines::Clear() {
  std::lock_guard<std::mutex> guard(gMutex);
  gLines.clear();
}

}  // namespace orv::test

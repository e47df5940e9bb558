// Marks around the engine's waits. A thread may install a pair of marks that
// run as it begins and ends each wait for engine events or for the command
// lock. The script's threads use them: a thread that waits changes none of
// its blocks' records, so a save may read them meanwhile (script/statement_hold.h).
#pragma once

namespace orv {

struct WaitMarks {
  void (*begin)() = nullptr;
  void (*end)() = nullptr;  // may block until a save has read the records
};

// The calling thread's marks; WaitMarks{} removes them.
void SetThreadWaitMarks(WaitMarks marks);

// Runs the calling thread's begin mark now and its end mark when it goes.
class MarkedWait {
 public:
  MarkedWait();
  ~MarkedWait();
  MarkedWait(const MarkedWait&) = delete;
  MarkedWait& operator=(const MarkedWait&) = delete;

 private:
  void (*end_)() = nullptr;
};

}  // namespace orv

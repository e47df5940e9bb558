// The threads that run statements, and the hold a save puts on them.
//
// A thread that runs statements (a chain's script thread, a block thread)
// changes the records of its blocks and contexts only while it is busy:
// between two statement boundaries and outside its waits. A save that reads
// those records from another thread first holds every such thread: one that
// waits (every wait that core/wait_marks.h marks) is left waiting, and one that runs stops at its next statement boundary; none
// goes on until the hold ends. So the save reads every block as its thread
// left it at a boundary or in a wait, never half-way through a statement.
//
// The cost to a running thread is one relaxed load per statement, and a lock
// let go and taken again around each wait.
#pragma once

namespace orv {

// Makes the calling thread a statement thread for its lifetime: busy from
// now on (waiting first while a hold is on), at rest in each marked wait.
class StatementThreadScope {
 public:
  StatementThreadScope();
  ~StatementThreadScope();
  StatementThreadScope(const StatementThreadScope&) = delete;
  StatementThreadScope& operator=(const StatementThreadScope&) = delete;
};

// Called by a statement thread between two statements, where its records
// are whole: while a hold is on, the thread rests here until it ends.
void StatementBoundary();

// Holds every other statement thread at rest for its lifetime. One hold at a
// time; a statement thread may hold the others (its own records are its own).
// A hold inside another of the same thread does nothing more. held() is false
// when the program quit before every thread came to rest.
class StatementThreadsHold {
 public:
  StatementThreadsHold();
  ~StatementThreadsHold();
  StatementThreadsHold(const StatementThreadsHold&) = delete;
  StatementThreadsHold& operator=(const StatementThreadsHold&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace orv

/*
 * Keeps one pair of marks per thread, which MarkedWait runs around its own lifetime.
 */
#include "core/wait_marks.h"

namespace orv {

namespace {
thread_local WaitMarks t_marks;
}  // namespace

void SetThreadWaitMarks(WaitMarks marks) { t_marks = marks; }

MarkedWait::MarkedWait() {
  if (t_marks.begin) t_marks.begin();
  // Kept here so that replacing the thread's marks during the wait leaves this end mark unchanged.
  end_ = t_marks.end;
}

MarkedWait::~MarkedWait() {
  if (end_) end_();
}

}  // namespace orv

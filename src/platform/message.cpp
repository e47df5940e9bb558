/*
 * Carries messages to the main thread through one replaceable, process-wide source. Posting and
 * RunOnMainThread both end in that source's Post, whose result tells whether the message was
 * queued.
 */
#include "platform/message.h"

#include "platform/main_thread.h"

namespace orv {

void SentMessage::Finish(intptr_t value) {
  {
    // The result and the flag change together under the mutex, so a waiter that tests finished
    // under it cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex);
    result = value;
    finished = true;
  }
  done.notify_all();
}

bool InMemoryMessageSource::Wait(Message& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Closing does not discard messages: those still queued are handed out first, and only then does
  // Wait return false.
  ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
  if (queue_.empty()) return false;
  out = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

bool InMemoryMessageSource::Poll(Message& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return false;
  out = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

bool InMemoryMessageSource::Post(Message message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
}

void InMemoryMessageSource::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

size_t InMemoryMessageSource::Pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

namespace {
std::mutex g_sourceMutex;
std::shared_ptr<MessageSource> g_source;
}  // namespace

void InstallMessageSource(std::shared_ptr<MessageSource> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_source = std::move(source);
  // Removing the source leaves the earlier main thread mark in place.
  if (g_source) MarkMainThread();
}

std::shared_ptr<MessageSource> CurrentMessageSource() {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  return g_source;
}

bool PostGameMessage(Message message) {
  // The shared pointer keeps the source alive through Post even if another thread replaces it
  // meanwhile, and Post runs outside g_sourceMutex.
  std::shared_ptr<MessageSource> source = CurrentMessageSource();
  return source && source->Post(std::move(message));
}

bool PostGameMessage(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  Message m;
  m.code = code;
  m.wParam = wParam;
  m.lParam = lParam;
  return PostGameMessage(std::move(m));
}

void WakeMainThread() { PostGameMessage(kMsgWake); }

void RunOnMainThread(std::function<void()> fn) {
  if (!fn) return;
  if (IsMainThread()) {
    fn();
    return;
  }
  Message m;
  m.code = kMsgMainThreadCall;
  m.call = std::move(fn);
  // Returns without waiting for fn to run; with no source installed, fn is dropped.
  PostGameMessage(std::move(m));
}

}  // namespace orv

#include "platform/main_thread.h"

#include <atomic>
#include <thread>

namespace orv {

static std::atomic<std::thread::id> gMainThread{};

void MarkMainThread() { gMainThread.store(std::this_thread::get_id()); }
bool IsMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

}  // namespace orv

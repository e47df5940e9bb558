#include "core/wait_events.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/engine_state.h"
#include "platform/clock.h"

namespace orv {

namespace {

constexpr std::array<int, kWaitEventSlots> kSlotCodes = {
    257, 258, 260, 259, 261, 262, 273, 274, 276,  275, 277,  278,  1283, 1284, 1281,
    1282, 1285, 1286, 1287, 1288, 1296, 770, 769, 772, 771, 774, 773, 1026, 1025, 768,
};

struct WaitEventTable {
  // What the functions read, without a lock: nullptr while closed.
  std::array<std::atomic<Event*>, kWaitEventSlots * 2> live{};
  // Owners. A closed table keeps its events and the next creation reuses them,
  // so no reader can be left with a dangling event.
  std::array<std::unique_ptr<Event>, kWaitEventSlots * 2> owned;
  std::mutex mutex;  // serialises create and close
};

WaitEventTable& Table() {
  static WaitEventTable* table = new WaitEventTable;  // lives as long as the process
  return *table;
}

Event* LookupForEngineWaits(bool secondScreen, int code) { return GetWaitEventOf(secondScreen, code); }

WaitEventHooks gHooks;

bool FramesRunning() { return gHooks.framesRunning && gHooks.framesRunning(); }

}  // namespace

WaitEventHooks& GetWaitEventHooks() { return gHooks; }

int WaitEventSlot(int code) {
  for (int i = 0; i < kWaitEventSlots; ++i) {
    if (kSlotCodes[i] == code) return i;
  }
  return -1;
}

bool CreateWaitEvents() {
  WaitEventTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  for (size_t i = 0; i < table.owned.size(); ++i) {
    if (!table.owned[i]) {
      table.owned[i] = std::make_unique<Event>(EventKind::kManualReset, false);
    } else {
      table.owned[i]->Reset();
    }
    table.live[i].store(table.owned[i].get(), std::memory_order_release);
  }
  SetScreenWaitEventLookup(&LookupForEngineWaits);
  return true;
}

void CloseWaitEvents() {
  WaitEventTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  for (auto& slot : table.live) slot.store(nullptr, std::memory_order_release);
}

Event* GetWaitEventOf(bool secondScreen, int code) {
  int slot = WaitEventSlot(code);
  if (slot < 0) return nullptr;
  return Table().live[(secondScreen ? kWaitEventSlots : 0) + slot].load(std::memory_order_acquire);
}

Event* GetWaitEvent(int code) {
  return GetWaitEventOf(Engine().state.load(std::memory_order_acquire) == kStateSubScreen, code);
}

int SignalWaitEvent(int flag, int code) {
  if (WaitEventSlot(code) < 0) return 0;
  if (flag != 0 && code != kInputAny && code != kInputCtrlDown && FramesRunning()) {
    if (gHooks.navigateButtons) gHooks.navigateButtons(code);
    SleepMs(32);
  }
  // The set is chosen once, so that setting and resetting address one slot.
  Event* event = GetWaitEvent(code);
  if (event != nullptr) {
    if (flag != 0) {
      event->Set();
    } else {
      event->Reset();
    }
  }
  return 1;
}

}  // namespace orv

// The command cores of the fade, zoom, rotate and shake actions.
#include <string>

#include "scene/action_common.h"
#include "scene/node_request.h"
#include "scene/slot_codes.h"
#include "scene/timed_actions.h"

namespace orv {

namespace {

// Turns the arguments of a fade, zoom, rotate or shake command into a NodeRequest and hands it to
// RunActionCommand. ActionRequest fills the fields the four commands share, among them the Begin
// function as the operation, and each starter then adds its own targets. Targets travel as text
// because the Begin functions parse them against the node's current values; shake sends packed
// numbers instead. The slot code given to RunActionCommand is the one the Begin function stores in
// the node and RegisterTimedActionSlots ties to the Update function.
NodeRequest ActionRequest(int32_t ownerKey, std::string_view path, int32_t durationMs, std::string_view tempo,
                          NodeOperation begin) {
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = std::string(path);
  request.durationMs = durationMs;
  request.tempoName = std::string(tempo);
  request.operation = begin;
  return request;
}

}  // namespace

int StartFadeAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                    int32_t durationMs, std::string_view targetText, std::string_view tempo) {
  NodeRequest request = ActionRequest(ownerKey, path, durationMs, tempo, BeginFade);
  request.textArgs[0] = std::string(targetText);
  return RunActionCommand(request, wait, block, kUpdateFade, true);
}

int StartZoomAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                    int32_t durationMs, std::string_view scaleXText, std::string_view scaleYText,
                    std::string_view tempo) {
  NodeRequest request = ActionRequest(ownerKey, path, durationMs, tempo, BeginZoom);
  request.textArgs[0] = std::string(scaleXText);
  request.textArgs[1] = std::string(scaleYText);
  return RunActionCommand(request, wait, block, kUpdateZoom, true);
}

int StartRotateAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                      int32_t durationMs, std::string_view angleXText, std::string_view angleYText,
                      std::string_view angleZText, std::string_view tempo) {
  NodeRequest request = ActionRequest(ownerKey, path, durationMs, tempo, BeginRotate);
  request.textArgs[0] = std::string(angleXText);
  request.textArgs[1] = std::string(angleYText);
  request.textArgs[2] = std::string(angleZText);
  // Starts false, so the command reports 1 only when RunActionCommand both returns nonzero and
  // sets matched. Fade and zoom pass its result on unchanged.
  bool matched = false;
  int result = RunActionCommand(request, wait, block, kUpdateRotate, true, &matched);
  return result && matched ? 1 : 0;
}

int StartShakeAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                     int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                     int32_t frequency, std::string_view tempo) {
  // A frequency of 0 or less would give no swing interval at all: refused like
  // one above 1000.
  if (frequency > 1000 || frequency <= 0) return 0;
  NodeRequest request = ActionRequest(ownerKey, path, durationMs, tempo, BeginShake);
  // Puts x in the high and y in the low 16 bits, the layout BeginShake unpacks with sign. The mask
  // keeps the sign bits of a negative y out of x: (5, -3) gives 0x0005FFFD. Only 16 bits of each
  // survive, so the usable range is -32768 to 32767.
  auto pack = [](int32_t x, int32_t y) {
    return static_cast<int32_t>((static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) & 0xFFFF));
  };
  request.packedA = pack(fromX, fromY);
  request.packedB = pack(toX, toY);
  request.intArgs[0] = frequency;
  bool matched = false;
  int result = RunActionCommand(request, wait, block, kUpdateShake, true, &matched);
  return result && matched ? 1 : 0;
}

// Each code here must stay paired with the routine whose Begin function writes that code into the
// node's slot field.
void RegisterTimedActionSlots() {
  RegisterSlotRoutine(kUpdateFade, UpdateFade);
  RegisterSlotRoutine(kUpdateZoom, UpdateZoom);
  RegisterSlotRoutine(kUpdateRotate, UpdateRotate);
  RegisterSlotRoutine(kUpdateShake, UpdateShake);
}

}  // namespace orv

// The three edit gates of the scene: the scan gate (held while a busy scan or a
// button hit test walks the nodes), the replace gate (held while a node is
// replaced or deleted by path) and the delete gate (held while nodes are
// deleted by path). Automatic deletion runs only while all three are open.
//
// A gate counts its holders: it is open when nobody holds it. Waiting for it
// and taking it is one step, and several holders may hold it at once, so one
// holder letting go never reopens a gate another still holds.
#pragma once

namespace orv {

enum class EditGate { Scan = 0, Replace = 1, Delete = 2 };

// Clears every gate (all open). Called when the scene engine starts and stops.
void ResetEditGates();
bool IsGateOpen(EditGate gate);
// Takes the gate without waiting, whoever else holds it (scanners).
void HoldGate(EditGate gate);
// Takes the gate only when it is open now. Returns whether it was taken.
bool TryTakeGate(EditGate gate);
// Waits up to waitMs for the gate to open, once more up to waitMs, then takes
// it (also when it never opened, so that a stuck holder cannot hang an edit).
// Returns whether the gate was open when taken. Ends at once on quit.
bool WaitAndTakeGate(EditGate gate, int waitMs);
// Waits like WaitAndTakeGate without taking the gate.
bool WaitForGate(EditGate gate, int waitMs);
// Lets go of one hold.
void ReleaseGate(EditGate gate);

// The wait of every gate wait in the scene (ms, done twice).
inline constexpr int kGateWaitMs = 1500;

// Holds a gate for a scope.
class GateHold {
public:
  explicit GateHold(EditGate gate) : gate_(gate) { HoldGate(gate); }
  ~GateHold() { ReleaseGate(gate_); }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;

private:
  EditGate gate_;
};

}  // namespace orv

// The engine modes that system variables and the input handlers switch: skip
// mode with its skip-express animation, auto mode, the hidden text window, the
// menu checks, the reset of the menu flags after a load and the last-text
// buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Skip mode on or off. On: the skip-express animation goes to the frame layer
// and the skip-on event is signalled. Off: a thread that may wait (not the main
// thread, nor a holder of the scene lock such as the frame thread) waits out
// the skip-express minimum time with the frames running; any other thread
// leaves the frame layer to ServiceSkipExpressLayer. "$SYSTEM_skip" follows.
void SetSkipMode(int on);
// Auto mode from "$SYSTEM_text_auto" (0 while the auto-mode lock is set).
void ApplyAutoMode();
// Hides (on) or shows the text window; 0 while the text-erase lock is set.
// Ends auto mode when skip or auto mode is on.
void SetTextErase(int on);
bool TextErased();

// 1 in engine state 256 when "$SYSTEM_menu_enable" and "$SYSTEM_menu_lock"
// are both missing or 0.
int CanOpenSystemMenu();
// 1 when "$SYSTEM_menu_lock" is missing or 0.
int IsMenuUnlocked();
// 1 when the variable existed with a non-zero number, which is then set to 0
// (variables-changed event signalled); else 0.
int ClearFlagVariable(std::string_view name);
// Clears the menu flags and the save and load locks after a load.
void ResetMenuFlags();

// The last shown text: code 0 clears it; a code above 0xFF is a double-byte
// character, the pair codes of "!!", "!?", "?!" and "??" their two bytes, any
// other one byte. Appends only while the buffer holds fewer than 504 bytes and
// mirrors it into "$SYSTEM_last_text". 0 in engine state 400, else 1.
int AppendLastText(uint32_t code);
std::string LastText();
inline constexpr size_t kLastTextLimit = 504;

// The frame-layer clear that SetSkipMode(0) left to the frames: clears the
// layer once the skip-express minimum time has passed at now. True when it
// cleared it. The frame thread calls it every frame.
bool ServiceSkipExpressLayer(uint32_t now);
// Forgets skip-mode timing and the last text (game start and tests).
void ResetEngineModes();

}  // namespace orv

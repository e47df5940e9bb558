// The SDL display backend. The frame thread's present copies the dirty
// rectangle into a staging picture under a small lock and posts a "present"
// event; the main thread, on that event, uploads the staged rectangle into a
// streaming texture and presents it. The frame thread never waits for the main
// thread.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;

namespace orv {

// Main thread: makes a renderer (the software one when software is set or no
// other can be made) and a 1024x576 streaming texture for the window, and
// installs the SDL display as the presenter's backend. False on failure. The
// picture is drawn into the window as the display form says: in a window and
// in the full-screen forms of the plain picture from that texture, in the
// scaled full-screen form from a texture the size of the full-screen picture,
// pixel for pixel.
bool AttachSdlDisplay(SDL_Window* window, bool software);
// Main thread: uninstalls the backend and frees the renderer and texture.
void DetachSdlDisplay();
// Main thread: makes the display's textures again (and with renderer set its
// renderer too) after the renderer reported them lost, and shows the whole
// staged picture. True when nothing is attached.
bool RemakeSdlDisplay(bool renderer);
SDL_Renderer* SdlDisplayRenderer();
// True when the renderer is accelerated and holds the 1024x576 picture, so
// that drawing it filtered into the full-screen rectangle is its own work.
bool SdlDisplayInterpolates();
// How often the display was made again, and how many presents of the frame
// thread showed the whole picture (for tests through the real program).
int SdlDisplayRemakeCount();
int SdlDisplayWholePresentCount();
// The widest texture the display's renderer takes (0 when none is attached or
// it does not say).
int SdlDisplayMaxTextureWidth();

// The SDL event type of "present" (registered once).
uint32_t PresentEventType();
// Main thread: uploads what was staged since the last upload (everything when
// whole is set, as for a paint) and presents. Call it on every "present" event.
void PresentStagedFrame(bool whole = false);
// Replaces how the frame thread asks the main thread to present (default: an
// SDL event of PresentEventType()). Returns false when the request was lost.
void SetPresentRequester(bool (*request)());

}  // namespace orv

// The X server refuses a request now and then: a GL context that a display
// without a direct-rendering driver cannot make (Mesa then asks the server
// for an indirect one, which servers refuse by default), a window that is
// already gone. SDL catches the refusals it expects itself; any other reaches
// Xlib's default error handler, which ends the process with exit(1) while the
// engine's threads still run. The handler installed here says so on stderr,
// once for each kind of refusal, and the program goes on: the failed call
// returns its failure (a renderer that cannot be made gives way to the
// software one) as the callers already expect.
#pragma once

namespace orv {

// Installs the X error handler (a no-op without X support).
void WatchXRequestErrors();

// What the handler does with one refusal: the error code, the request's
// major and minor codes and the error's text as the server's library names
// it. Writes one stderr line the first time this kind of refusal is met
// (the same error on the same request stays quiet after) and returns whether
// it did. Tests call it without an X server.
bool NoteRefusedXRequest(int error, int request, int minor, const char* text);

}  // namespace orv

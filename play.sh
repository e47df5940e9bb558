#!/usr/bin/env bash
# Builds the engine and plays the demo game in demo/.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# Without a display SDL falls back to a driver that shows nothing, and the game
# would run unseen: stop before building. SDL_VIDEODRIVER picks a driver by hand.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
  echo "play.sh: no display to open the game window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Run it in a graphical session, or set SDL_VIDEODRIVER to choose a video driver." >&2
  exit 1
fi
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_TESTS=OFF -DORV_BENCH=OFF
cmake --build "$root/build" --target orvanth demo_assets
cd "$root/build/demo"
exec "$root/build/orvanth"

#!/usr/bin/env bash
# Builds the engine and plays the demo game in demo/.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_TESTS=OFF -DORV_BENCH=OFF
cmake --build "$root/build" --target orvanth demo_assets
cd "$root/build/demo"
exec "$root/build/orvanth"

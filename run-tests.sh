#!/usr/bin/env bash
# Builds the engine and its tests with AddressSanitizer and UBSan and runs them.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
bash "$root/scripts/deps.sh"
# ORV_JOBS caps the parallel compile and test jobs (several builds sharing one machine).
jobs="${ORV_JOBS:-$(nproc)}"
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BENCH=ON
cmake --build "$root/build-test" -j "$jobs"
# The tests are headless (SDL's dummy drivers) and the smoke test starts its own
# X server: the user's display must not reach them. With DISPLAY set but no
# session bus, SDL's D-Bus start-up tries X11 autolaunch and the sanitizer
# reports what that leaves behind.
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$root/build-test"
ctest --output-on-failure -j "$jobs" "$@"

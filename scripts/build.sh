#!/usr/bin/env bash
# Configures and builds the C++ libraries, tests, benchmarks and the extension
# module into build/<flavour>. Sourced by test.sh and bench scripts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# TARVEX_BUILD_DIR picks another build folder (several builds side by side);
# TARVEX_CMAKE_ARGS adds configure options (say -DTARVEX_PCH=OFF, whose objects
# the compiler cache shares between checkouts at different paths).
if [ "${TARVEX_SANITIZE:-0}" = 1 ]; then
  TARVEX_BUILD_DIR="${TARVEX_BUILD_DIR:-$TARVEX_ROOT/build/asan}"
  sanitize=ON
else
  TARVEX_BUILD_DIR="${TARVEX_BUILD_DIR:-$TARVEX_ROOT/build/release}"
  sanitize=OFF
fi
export TARVEX_BUILD_DIR

cmake -S "$TARVEX_ROOT" -B "$TARVEX_BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DTARVEX_BUILD_TESTS=ON -DTARVEX_BUILD_BENCH=ON -DTARVEX_SANITIZE=$sanitize \
  -DPython_EXECUTABLE="$TARVEX_VENV/bin/python" ${TARVEX_CMAKE_ARGS:-} >/dev/null
# TARVEX_JOBS caps the parallel compile jobs (default: every core).
cmake --build "$TARVEX_BUILD_DIR" -j "${TARVEX_JOBS:-$(nproc)}"

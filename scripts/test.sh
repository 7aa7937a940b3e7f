#!/usr/bin/env bash
# Sets up, builds, and runs every test: C++ through ctest, then Python through pytest.
# TARVEX_SANITIZE=1 runs both against an AddressSanitizer + UBSan build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"

# Includes follow the layer order of the README.
"$TARVEX_VENV/bin/python" "$TARVEX_ROOT/scripts/check_layers.py"

ctest --test-dir "$TARVEX_BUILD_DIR" --output-on-failure --no-tests=error -j "$(nproc)"

preload=()
if [ "${TARVEX_SANITIZE:-0}" = 1 ]; then
  preload=(env "LD_PRELOAD=$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
           ASAN_OPTIONS=detect_leaks=0)
fi
# pytest exits non-zero (5) when it collects no test, so an empty run fails here.
PYTHONPATH="$TARVEX_BUILD_DIR/python" "${preload[@]}" \
  "$TARVEX_VENV/bin/python" -m pytest "$TARVEX_ROOT/tests/python" -q

# With TARVEX_FUZZ=1, the fuzz targets of every reader and decoder, a short
# run each (scripts/fuzz.sh; TARVEX_FUZZ_SECONDS sets how long). Not yet part
# of every run: their clang build of the libraries costs about as much again
# as the rest of a cold build on two cores.
if [ "${TARVEX_FUZZ:-0}" = 1 ]; then
  "$TARVEX_ROOT/scripts/fuzz.sh"
fi

#!/usr/bin/env bash
# Sets up, builds, and runs every test: C++ through ctest, then Python through
# pytest, then a short run of the fuzz targets.
# TARVEX_SANITIZE=1 runs both against an AddressSanitizer + UBSan build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"

# Includes follow the layer order of docs/architecture.md.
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

# Then the fuzz targets of every reader and decoder, a short run each from
# their seeds with a fixed random seed (scripts/fuzz.sh; TARVEX_FUZZ_SECONDS
# makes it a long run). TARVEX_FUZZ=0 skips it, for quicker local runs.
if [ "${TARVEX_FUZZ:-1}" != 0 ]; then
  "$TARVEX_ROOT/scripts/fuzz.sh"
fi

#!/usr/bin/env bash
# Sets up, installs tarvex into the project venv with pip, and runs the demonstration.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

"$TARVEX_VENV/bin/python" -m pip install -q --disable-pip-version-check \
  --no-build-isolation "$TARVEX_ROOT"
# The demonstration writes its pictures and files under build/demo.
"$TARVEX_VENV/bin/python" "$TARVEX_ROOT/examples/demo.py" "$TARVEX_ROOT/build/demo"

#!/usr/bin/env bash
# Installs everything the build and the tests need, and is quick when all is there:
# Debian packages (Debian 12 and 13) and a project venv made from Python 3.12.
# Sourced by the other scripts; running it alone is fine too.
set -euo pipefail

TARVEX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TARVEX_ROOT

debian_packages=(
  g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libinchi-dev nlohmann-json3-dev libpng-dev
  # arbitrary-precision integers: stereoisomer configurations and counts
  libgmp-dev
  # clang with libFuzzer and its sanitizer runtimes, and LLVM's linker, which
  # links the sanitized fuzz executable in seconds: the fuzz targets (scripts/fuzz.sh)
  clang-19 libclang-rt-19-dev lld-19
  # CCP4's space-group settings (syminfo.lib), read by data/tools/make_space_groups.py
  libccp4-data
  # PNG images: librsvg parses and renders the drawing's SVG through cairo and
  # Pango; labels are set in Noto Sans Regular, the one font the renderer sees;
  # libdeflate checksums the image rows
  librsvg2-dev libpango1.0-dev fonts-noto-core libdeflate-dev
  # The batch progress-bar test reads the bar off a terminal as a person sees it
  tmux
)

missing=()
for package in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# Python 3.12 from pyenv, by its full location: the pyenv shim is not on every PATH.
python312="${TARVEX_PYTHON:-${PYENV_ROOT:-$HOME/.pyenv}/versions/3.12.1/bin/python3.12}"
if [ ! -x "$python312" ]; then
  echo "setup: Python 3.12 not found at $python312 (set TARVEX_PYTHON to a python3.12)" >&2
  exit 1
fi

venv="$TARVEX_ROOT/.venv"
if [ ! -x "$venv/bin/python" ]; then
  echo "setup: creating $venv"
  "$python312" -m venv "$venv"
fi
requirements="$TARVEX_ROOT/requirements-dev.txt"
stamp="$venv/.requirements.sha256"
want=$(sha256sum "$requirements" | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$requirements"
  echo "$want" >"$stamp"
fi
export TARVEX_VENV="$venv"

# A fresh clone in another folder reuses the compiler cache: paths below the
# checkout are hashed relative to it.
export CCACHE_BASEDIR="$TARVEX_ROOT"
export CCACHE_NOHASHDIR=1

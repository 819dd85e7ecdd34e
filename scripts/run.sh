#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout, so that the compiler cache serves every clone of it.
export CCACHE_BASEDIR="$PWD"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_COMPILED_CODE=ON
cmake --build build -j "$(nproc)" --target velmora-tc-sync
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built build/bin/velmora-tc-sync, but there is no display to show its window." >&2
  echo "Without a display, start it in a virtual one:  xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec build/bin/velmora-tc-sync "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/bin/velmora-tc-sync ]; then
  exec build/bin/velmora-tc-sync "$@"
fi
echo "Built the engine library: build/bin/libKeelwork.so (the desktop program is not part of this build yet)."

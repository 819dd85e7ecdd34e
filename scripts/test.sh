#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout, so that the compiler cache serves every clone of it.
export CCACHE_BASEDIR="$PWD"
bash scripts/install-deps.sh
jobs=$(nproc)
# The development form, stated: run.sh configures the same folder as the packaged form, and the
# cache would otherwise keep whichever form ran last.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVELMORA_COMPILED_CODE=OFF
cmake --build build -j "$jobs"
cd build
# Every test removes what it makes: the run gets a temporary folder of its own, which must be
# empty at the end.
run_tmp=$(mktemp -d)
trap 'rm -rf "$run_tmp"' EXIT
TMPDIR="$run_tmp" QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
if [ -n "$(ls -A "$run_tmp")" ]; then
  echo "The tests left these behind in their temporary folder:" >&2
  ls -lA "$run_tmp" >&2
  exit 1
fi

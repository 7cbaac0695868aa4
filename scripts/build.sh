#!/usr/bin/env bash
# Configures (once) and builds one preset: scripts/build.sh [dev|asan|release|fuzz]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
cd "$here"
if [ ! -f "build/$preset/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset"

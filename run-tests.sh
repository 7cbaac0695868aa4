#!/usr/bin/env bash
# Installs what is missing, builds and runs every test of the given presets
# (default: the normal build). ./run-tests.sh dev asan release runs the three
# builds that CI runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(dev)
for preset in "${presets[@]}"; do
  echo "=== build and test: $preset"
  "$here/scripts/build.sh" "$preset"
  (cd "$here" && ctest --preset "$preset")
done

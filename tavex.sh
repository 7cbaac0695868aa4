#!/usr/bin/env bash
# Installs what is missing, builds what is out of date and runs tavex with
# the given words, e.g. ./tavex.sh -i   (no words: the version of the library)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" dev >/dev/null
exec "$here/build/dev/bin/tavex" "$@"

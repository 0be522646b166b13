#!/usr/bin/env bash
# Everything CI does for Windows, in one command: Debian packages, the static
# third-party libraries, Wine and Xvfb, the cross-build and the tests under
# Wine. Exits non-zero on any failure. Run as root on Debian 12 (or with the
# packages installed already).
#
#   tools/windows/ci.sh
#
# Caches worth keeping between runs: $HOME/.cache/kom/windows-deps (the
# static libraries, about 5 minutes to rebuild) and
# $HOME/.cache/kom/wineprefix (the Wine prefix, under a minute).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
start=$SECONDS

log() { printf '[windows-ci] %s\n' "$*" >&2; }

# The host's kom (compared with kom.exe) and the tests' runner.
"$repo/tools/install-deps.sh" build-essential cmake pkg-config zlib1g-dev libpugixml-dev libexpat1-dev python3

"$here/test.sh"
log "passed in $((SECONDS - start)) s"

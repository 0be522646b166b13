#!/usr/bin/env bash
# Cross-builds kom.exe, komdrop.exe and the Windows tests with mingw-w64.
#
#   tools/windows/build.sh [extra cmake options]
#
# Builds the static third-party libraries first when they are missing
# (build-deps.sh; as root it also installs the Debian packages). Output:
#   build-windows/src/cli/kom.exe
#   build-windows/src/ui/win32/komdrop.exe
# Both are self-contained: they need only DLLs that come with Windows.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$repo/build-windows"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

log() { printf '[windows-build] %s\n' "$*" >&2; }

"$here/build-deps.sh" >/dev/null

log "configuring $build"
cmake -S "$repo" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DKOM_BUILD_BENCH=OFF \
  "$@" >/dev/null
log "building with $jobs jobs"
cmake --build "$build" --parallel "$jobs"

for program in "$build/src/cli/kom.exe" "$build/src/ui/win32/komdrop.exe"; do
  [[ -f "$program" ]] || { log "error: $program was not built"; exit 1; }
  log "built $program"
done

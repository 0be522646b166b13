#!/usr/bin/env bash
# Builds the Windows programs and tests and runs the tests under Wine on a
# headless X server.
#
#   tools/windows/test.sh [ctest options, e.g. -R TfrmMain]
#
# Runs: the library's unit tests (format, ops), the drop dispatcher's tests,
# the Win32 window with real shell drops, komdrop.exe and kom.exe as program
# files, and kom.exe on Chinese file names. For the last, the host's own kom
# is built in build-linux-check: kom.exe's archives must match its archives
# byte for byte apart from the table time.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

log() { printf '[windows-test] %s\n' "$*" >&2; }

# One run at a time on a build tree and on a Wine prefix. A second run's
# build would rewrite the programs while the first one's tests start them
# (a program caught half-written does not start: Wine says "ShellExecuteEx
# failed: File not found." and the test fails at once), and its setup would
# restart the prefix's server under them. The locks are held by flock, not
# by this script (-o): the wineserver and the programs it starts, which may
# outlive the run, hold neither.
if [[ -z "${_KOM_WINDOWS_TEST_LOCKED:-}" ]]; then
  prefix="${WINEPREFIX:-${HOME}/.cache/kom/wineprefix}"
  mkdir -p "$repo/build-windows" "$(dirname "$prefix")"
  build_lock="$repo/build-windows/.test-run.lock"
  prefix_lock="$prefix.test-run.lock"
  for lock in "$build_lock" "$prefix_lock"; do
    flock -n "$lock" true || log "waiting for the run that holds $lock"
  done
  export _KOM_WINDOWS_TEST_LOCKED=1
  exec flock -o "$build_lock" flock -o "$prefix_lock" "$here/test.sh" "$@"
fi

# Wine turns file names and command lines into UTF-16 by the locale.
export LC_ALL=C.UTF-8

# Before any Wine program runs (ctest runs them already to list the tests):
# X server, prefix, fonts, a warm wineserver.
# shellcheck source=tools/windows/wine-setup.sh
source "$here/wine-setup.sh"

log "building the host's kom in build-linux-check"
cmake -S "$repo" -B "$repo/build-linux-check" -DCMAKE_BUILD_TYPE=Release \
  -DKOM_BUILD_GUI=OFF -DKOM_BUILD_TESTS=OFF -DKOM_BUILD_BENCH=OFF >/dev/null
cmake --build "$repo/build-linux-check" --parallel "$jobs" --target kom >/dev/null
host_kom="$repo/build-linux-check/src/cli/kom"

"$here/build.sh" -DKOM_HOST_KOM="$host_kom"

log "running the tests under Wine"
ctest --test-dir "$repo/build-windows" --output-on-failure --parallel "$jobs" "$@"

#!/usr/bin/env bash
# Takes a picture of komdrop.exe's window under Wine and Xvfb, with the frame
# and caption Wine draws on its own virtual desktop.
#
#   tools/windows/screenshot.sh [output.png]     (default: docs/komdrop-windows.png)
#
# Needs a built build-windows/src/ui/win32/komdrop.exe and ImageMagick
# (import, identify) and xwininfo (x11-utils).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
output="$(realpath -m "${1:-$repo/docs/komdrop-windows.png}")"
komdrop="$repo/build-windows/src/ui/win32/komdrop.exe"

log() { printf '[windows-screenshot] %s\n' "$*" >&2; }

[[ -f "$komdrop" ]] || { log "build komdrop.exe first (tools/windows/build.sh)"; exit 1; }
for tool in import identify xwininfo; do
  command -v "$tool" >/dev/null || { log "$tool not found (Debian: imagemagick, x11-utils)"; exit 1; }
done

export LC_ALL=C.UTF-8
# shellcheck source=tools/windows/wine-setup.sh
source "$here/wine-setup.sh"

work="$(mktemp -d)"
desktop=kom-shot
# On a Wine virtual desktop Wine draws the window's frame and caption itself.
# The programs run in a session of their own, ended as one afterwards.
setsid wine explorer "/desktop=$desktop,640x400" "$komdrop" >"$work/wine.log" 2>&1 &
session=$!
cleanup() {
  kill -- "-$session" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The X window Wine makes for komdrop's window (frame included) on the desktop.
window=""
for _ in $(seq 1 100); do
  window="$(xwininfo -root -tree | awk '/\("komdrop.exe" "komdrop.exe"\)/ && !/Default IME/ { print $1; exit }')"
  [[ -n "$window" ]] && break
  sleep 0.2
done
[[ -n "$window" ]] || { cat "$work/wine.log" >&2; log "komdrop's window did not appear"; exit 1; }
sleep 2   # let it paint

mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
log "wrote $output ($(identify -format '%wx%h' "$output"))"

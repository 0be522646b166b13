#!/usr/bin/env bash
# Takes a picture of komdrop.exe's window under Wine and Xvfb, with the frame
# and caption Wine draws on its own virtual desktop.
#
#   tools/windows/screenshot.sh [output.png [PATH [box.png]]]
#                                    (default: docs/komdrop-windows.png)
#
# With PATH, komdrop.exe is started with it (a Linux path; Wine's Z: drive)
# and the window is taken once its work is done. With box.png as well, the
# whole desktop is taken first, with the box the work ends in (an error box,
# a question), then Return answers the box. KOM_SHOT_DESKTOP sets the size of
# the desktop (default 640x400). KOM_SHOT_PROGRAM takes another program's
# window (komview.exe), and KOM_SHOT_KEYS are typed into it first (xdotool
# key words, e.g. "Down Down"; "type:TEXT" types TEXT).
#
# Needs a built build-windows/src/ui/win32/komdrop.exe and ImageMagick
# (import, identify) and xwininfo (x11-utils).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
output="$(realpath -m "${1:-$repo/docs/komdrop-windows.png}")"
path="${2:-}"
box_output="${3:+$(realpath -m "$3")}"
size="${KOM_SHOT_DESKTOP:-640x400}"
komdrop="${KOM_SHOT_PROGRAM:-$repo/build-windows/src/ui/win32/komdrop.exe}"
program_name="$(basename "$komdrop")"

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
arguments=()
[[ -n "$path" ]] && arguments=("$(winepath -w "$path" 2>/dev/null)")
setsid wine explorer "/desktop=$desktop,$size" "$komdrop" "${arguments[@]}" >"$work/wine.log" 2>&1 &
session=$!
cleanup() {
  kill -- "-$session" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The X window Wine makes for komdrop's window (frame included) on the desktop.
# The window, made before any box: the first of komdrop's X windows.
komdrop_window() {
  xwininfo -root -tree | awk -v name="(\"$program_name\" \"$program_name\")" 'index($0, name) && !/Default IME/ { print $1 }' |
    while read -r id; do printf '%d %s\n' "$id" "$id"; done | sort -n | awk 'NR == 1 { print $2 }'
}
window=""
for _ in $(seq 1 100); do
  window="$(komdrop_window)"
  [[ -n "$window" ]] && break
  sleep 0.2
done
[[ -n "$window" ]] || { cat "$work/wine.log" >&2; log "komdrop's window did not appear"; exit 1; }
sleep 2   # let it paint, and its work end

for word in ${KOM_SHOT_KEYS:-}; do
  if [[ "$word" == type:* ]]; then
    xdotool type --delay 100 "${word#type:}"
  else
    xdotool key "$word"
  fi
  sleep 0.5
done
[[ -n "${KOM_SHOT_KEYS:-}" ]] && sleep 2

if [[ -n "$box_output" ]]; then
  sleep 2
  screen="$(xwininfo -root -tree | awk '/"Wine desktop"|'"$desktop"'/ && /explorer/ { print $1; exit }')"
  [[ -n "$screen" ]] || screen=root
  mkdir -p "$(dirname "$box_output")"
  import -window "$screen" "$box_output"
  log "wrote $box_output ($(identify -format '%wx%h' "$box_output"))"
  xdotool key Return
  sleep 2
fi

mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
log "wrote $output ($(identify -format '%wx%h' "$output"))"

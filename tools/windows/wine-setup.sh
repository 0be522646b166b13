# shellcheck shell=bash
# Prepare Wine for running the Windows test programs headless.
#
# Source it, so that DISPLAY, WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES stay
# set for ctest afterwards:
#
#   source tools/windows/wine-setup.sh
#
# (Run as a program it prints the same settings as `export` lines instead:
#  eval "$(bash tools/windows/wine-setup.sh)".)
#
# - As root it installs wine, wine64, xvfb and fonts-wqy-zenhei when missing,
#   and locales (localedef and the locales' sources: kom_exe_language makes a
#   zh_CN.UTF-8 locale of its own, so Wine takes Chinese for the display
#   language).
# - Without DISPLAY it starts `Xvfb :99` in the background (or reuses it).
# - WINEPREFIX defaults to $HOME/.cache/kom/wineprefix (64-bit).
# - WINEDEBUG keeps err messages: WINEDEBUG=-all would hide a missing DLL
#   behind a bare exit code 53.
# - Creates the prefix (wineboot -i), adds FontLink entries so that Chinese
#   text in message boxes is drawn with WenQuanYi Zen Hei, starts a persistent
#   wineserver and runs one throwaway program, so that later tests do not
#   wait for Wine's first-start work.

_kom_wine_setup_body() {
  set -euo pipefail
  exec 1>&2  # stdout is for the export lines only
  log() { printf '[wine-setup] %s\n' "$*" >&2; }

  # ------------------------------------------------------------- packages --
  local packages=(wine wine64 xvfb fonts-wqy-zenhei fonts-wine locales
                  libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3
                  libxinerama1 libxcomposite1)
  local missing=() p
  for p in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" != installed ]]; then
      missing+=("$p")
    fi
  done
  if (( ${#missing[@]} )); then
    if (( EUID != 0 )); then
      log "missing packages; run as root:"
      printf '  apt-get update && apt-get install -y --no-install-recommends %s\n' \
        "${missing[*]}" >&2
      exit 1
    fi
    log "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
  fi

  # -------------------------------------------------------------- display --
  if [[ -z "${DISPLAY:-}" ]]; then
    export DISPLAY=:99
    local lock=/tmp/.X99-lock sock=/tmp/.X11-unix/X99 pid=
    [[ -f "$lock" ]] && pid="$(tr -dc 0-9 < "$lock")"
    if [[ -z "$pid" ]] || ! kill -0 "$pid" 2>/dev/null; then
      # Nothing serves :99; clear what a killed Xvfb may have left behind.
      rm -f "$lock" "$sock"
      log "starting Xvfb :99"
      # -noreset: without it the server resets whenever its last client
      # leaves, and refuses the next program while it does.
      setsid nohup Xvfb :99 -noreset -screen 0 1280x1024x24 -nolisten tcp \
        >/tmp/kom-xvfb-99.log 2>&1 < /dev/null &
      local _
      for _ in $(seq 1 100); do
        [[ -S "$sock" ]] && break
        sleep 0.1
      done
      if [[ ! -S "$sock" ]]; then
        cat /tmp/kom-xvfb-99.log >&2
        log "Xvfb did not start"
        exit 1
      fi
    elif ! tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q -- '-noreset'; then
      log "warning: the X server on :99 (process $pid) runs without -noreset; it refuses programs" \
          "while it resets after its last client leaves: stop it so that the next run starts a new one"
    fi
  fi

  # ----------------------------------------------------------------- wine --
  local wine wineserver
  wine="$(command -v wine || command -v wine64 || true)"
  [[ -n "$wine" ]] || { log "wine not found"; exit 1; }
  wineserver="$(command -v wineserver || true)"
  [[ -n "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver64

  mkdir -p "$(dirname "$WINEPREFIX")"
  # A server left running by an earlier setup (persistent) would make
  # `wineserver -w` wait forever: stop it first.
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  "$wineserver" -w
  [[ -f "$WINEPREFIX/system.reg" ]] || log "creating prefix $WINEPREFIX"
  if ! "$wine" wineboot -i >"$WINEPREFIX.wineboot.log" 2>&1; then
    cat "$WINEPREFIX.wineboot.log" >&2
    log "wineboot -i failed"
    exit 1
  fi

  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  local link='wqy-zenhei.ttc,WenQuanYi Zen Hei'
  local face
  for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" \
              "Segoe UI" "Arial" "Courier New"; do
    "$wine" reg add "$key" /v "$face" /t REG_MULTI_SZ /d "$link" /f >/dev/null
  done
  # Wait for wineboot's background work to end (this also writes the registry).
  "$wineserver" -w

  # Keep one wineserver alive for the whole test run, then warm it up: start
  # Wine's services and its desktop process (explorer.exe, which Wine starts
  # at the first window) now, so that no test starts them. They live as long
  # as the server, so none of them may hold the caller's stdout/stderr: a
  # pipe they keep open makes `... | tee` or a CI log reader wait forever.
  local serverlog="$WINEPREFIX.server.log"
  {
    "$wineserver" -p
    "$wine" rundll32.exe user32.dll,GetDesktopWindow
    "$wine" cmd /c exit 0
  } </dev/null >"$serverlog" 2>&1
  log "ready: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX"
}

: "${WINEPREFIX:=${HOME}/.cache/kom/wineprefix}"
: "${WINEARCH:=win64}"
# "-all" first: it keeps Debian's wine wrapper from printing its wine32 hint on
# every run; "err+all" then turns the error messages back on.
: "${WINEDEBUG:=-all,err+all}"
# No Mono/Gecko install dialogs (they would wait for a click under Xvfb).
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES

if [[ -n "${_KOM_WINE_SETUP_CHILD:-}" ]]; then
  # The work itself, in its own bash process so that `set -e` holds.
  _kom_wine_setup_body
  exit 0
fi

if (return 0 2>/dev/null); then
  # Sourced: do the work in a child process, keep the settings here.
  unset -f _kom_wine_setup_body
  if _KOM_WINE_SETUP_CHILD=1 bash "${BASH_SOURCE[0]}"; then
    export DISPLAY="${DISPLAY:-:99}"
  else
    echo "[wine-setup] failed" >&2
    return 1
  fi
else
  _KOM_WINE_SETUP_CHILD=1 bash "${BASH_SOURCE[0]}" || exit 1
  printf 'export %s=%q\n' DISPLAY "${DISPLAY:-:99}" WINEPREFIX "$WINEPREFIX" \
    WINEARCH "$WINEARCH" WINEDEBUG "$WINEDEBUG" WINEDLLOVERRIDES "$WINEDLLOVERRIDES"
fi

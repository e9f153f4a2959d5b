#!/usr/bin/env bash
# The window on a real X server: its Motif hints offer moving and closing
# but no resizing, and it has no resize handles, so window managers draw no
# resize border around the fixed-size window. Skipped (77) without Xvfb.
set -u
program=$1
for tool in xvfb-run xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config xvfb-run -a -s '-screen 0 800x600x24' bash -c '
  "$1" & pid=$!
  # flags: functions and decorations; functions: move, close; decorations: border, title, menu
  expected="_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0"
  # Asked until the window shows them: a loaded machine (or a sanitized
  # build) may take many seconds to map the window and set its hints.
  hints="no window titled Calculator appeared"
  for _ in $(seq 600); do
    window=$(xwininfo -root -tree | awk "/\"Calculator v/ {print \$1; exit}")
    [ -n "$window" ] && hints=$(xprop -id "$window" _MOTIF_WM_HINTS 2>&1)
    [ "$hints" = "$expected" ] && break
    sleep 0.1
  done
  kill "$pid"; wait "$pid"
  echo "$hints"
  [ "$hints" = "$expected" ]
' frame-hints "$program"

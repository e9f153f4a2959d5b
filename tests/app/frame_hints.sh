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
  for _ in $(seq 100); do
    window=$(xwininfo -root -tree | awk "/\"Calculator v/ {print \$1; exit}")
    [ -n "$window" ] && break
    sleep 0.1
  done
  hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
  kill "$pid"; wait "$pid"
  echo "$hints"
  # flags: functions and decorations; functions: move, close; decorations: border, title, menu
  [ "$hints" = "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0" ]
' frame-hints "$program"

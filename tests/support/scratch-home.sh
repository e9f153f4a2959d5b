#!/usr/bin/env bash
# scratch-home.sh <command> [args...]: runs the command with a scratch home
# of its own (HOME, XDG_CONFIG_HOME, XDG_STATE_HOME), removed afterwards, so
# that a test's programs never read or write the user's files.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/orbcalc-home-XXXXXX") || exit 1
trap 'chmod -R u+rwx "$home" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/.local/state"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_STATE_HOME=$home/.local/state
"$@"

#!/usr/bin/env bash
# `vantory --statusline` as Claude Code runs it: a fresh process per redraw, a status-line input on
# standard input, no display, a temporary home. /bin/cat run the same way is the yardstick (the cost of
# starting any process and moving the input). The two run in turn, 200 pairs, and the ratio is taken pair
# by pair, so a machine that speeds up or slows down during the run moves both sides of each ratio alike.
# Prints both medians and the median of the pair ratios (goal: at most 1.5).
set -euo pipefail
export LC_ALL=C  # a decimal point in EPOCHREALTIME and awk, whatever the user's locale
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/vantory"
input="$here/../tests/fixtures/agents/statusline/input.json"
pairs=200
[[ -x "$exe" ]] || { echo "statusline: $exe is not built" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
unset DISPLAY WAYLAND_DISPLAY XDG_DATA_HOME CLAUDE_CONFIG_DIR VANTORY_STATUSLINE_CHAINED
export HOME="$home"

. "$here/startup.bash"
versus_cat "vantory --statusline" "$exe" --statusline
echo "ratio vantory/cat:    ${ratio} (median of the ${pairs} pair ratios; goal <= 1.5)"

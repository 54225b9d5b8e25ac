#!/usr/bin/env bash
# `vantory --statusline` as Claude Code runs it: a fresh process per redraw, a status-line input on
# standard input, no display, a temporary home. Prints the median wall time of 200 runs beside /bin/cat
# run the same way (the cost of starting any process and moving the input), and the ratio.
set -euo pipefail
export LC_ALL=C  # a decimal point in EPOCHREALTIME and awk, whatever the user's locale
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/vantory"
input="$here/../tests/fixtures/agents/statusline/input.json"
runs=200
[[ -x "$exe" ]] || { echo "statusline: $exe is not built" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
unset DISPLAY WAYLAND_DISPLAY XDG_DATA_HOME CLAUDE_CONFIG_DIR VANTORY_STATUSLINE_CHAINED
export HOME="$home"

# Median wall time in milliseconds of `runs` runs of a command, each fed the input (EPOCHREALTIME:
# microseconds, read without starting a process).
median_ms() {
  local times=() i start end
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/./}
    "$@" <"$input" >/dev/null
    end=${EPOCHREALTIME/./}
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1e3 }'
}

"$exe" --statusline <"$input" >/dev/null  # warm the page cache once
ours=$(median_ms "$exe" --statusline)
peer=$(median_ms /bin/cat)
own=$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a - b }')
ratio=$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')
echo "vantory --statusline: median ${ours} ms over ${runs} runs (own work ~${own} ms beyond process start; goal < 10 ms)"
echo "/bin/cat:             median ${peer} ms over ${runs} runs"
echo "ratio vantory/cat:    ${ratio}"

#!/usr/bin/env bash
# `vantory --mcp` as an agent starts it: a fresh process that answers the `initialize` request and ends
# with its input, in turn with /bin/cat run the same way (bench/startup.bash). Prints both medians, the
# ratio and our own work beyond starting a process (goal < 20 ms).
# Then a tool call where no application runs and none can start, its support folder being a symbolic
# link: the agent is told why at once, not after the connect attempts that follow a start (60 × 250 ms).
# Prints the median time to that answer beside the 15 s those attempts would take.
set -euo pipefail
export LC_ALL=C  # a decimal point in EPOCHREALTIME and awk, whatever the user's locale
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/vantory"
pairs=200
[[ -x "$exe" ]] || { echo "mcp: $exe is not built" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
unset DISPLAY WAYLAND_DISPLAY XDG_DATA_HOME
export HOME="$home"
input="$home/initialize.jsonl"
printf '%s\n' '{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}' >"$input"

. "$here/startup.bash"
"$exe" --mcp <"$input" | grep -q '"protocolVersion":"2025-06-18"' || { echo "mcp: no initialize answer" >&2; exit 1; }
versus_cat "vantory --mcp" "$exe" --mcp
echo "ratio vantory/cat:    ${ratio} (median of the ${pairs} pair ratios)"
echo "own work:             ${own} ms beyond starting a process (median of the pair differences; goal < 20 ms)"

# The refused folder: the answer comes before anything is started.
refused="$home/refused.jsonl"
printf '%s\n' '{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}' \
  '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status"}}' >"$refused"
mkdir -p "$home/data"
ln -s /tmp "$home/data/Vantory"
XDG_DATA_HOME="$home/data" "$exe" --mcp <"$refused" | grep -q "can't use its folder" || { echo "mcp: no refusal" >&2; exit 1; }
input="$refused"
runs=()
for ((i = 0; i < 20; i++)); do runs+=("$(XDG_DATA_HOME="$home/data" micros "$exe" --mcp)"); done
told=$(printf '%s\n' "${runs[@]}" | awk '{ print $1 / 1e3 }' | median)
echo "refused folder:       median ${told} ms to the agent's answer over ${#runs[@]} calls (the connect attempts after a start would take 15000 ms)"

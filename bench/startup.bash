# Shared by the start-up benchmarks (sourced, not run): a command that an agent starts afresh each time,
# fed the file `input` on standard input, against /bin/cat run the same way (the cost of starting any
# process and moving the input). The two run in turn, `pairs` pairs, and the ratio is taken pair by
# pair, so a machine that speeds up or slows down during the run moves both sides of each ratio alike.

# Wall time of one run in microseconds (EPOCHREALTIME: read without starting a process).
micros() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@" <"$input" >/dev/null
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Usage: versus_cat <label> <command> [args…]. Prints both medians and the median of the pair ratios,
# and leaves them in `ours`, `peer` (milliseconds) and `ratio`, with `own` the median of the pair
# differences: the command's own work beyond starting a process.
versus_cat() {
  local label=$1 i a b rows=()
  shift
  "$@" <"$input" >/dev/null  # warm the page cache once
  /bin/cat <"$input" >/dev/null
  for ((i = 0; i < pairs; i++)); do
    a=$(micros "$@")
    b=$(micros /bin/cat)
    rows+=("$a $b")
  done
  ours=$(printf '%s\n' "${rows[@]}" | awk '{ print $1 / 1e3 }' | median)
  peer=$(printf '%s\n' "${rows[@]}" | awk '{ print $2 / 1e3 }' | median)
  ratio=$(printf '%s\n' "${rows[@]}" | awk '{ print $1 / $2 }' | median)
  own=$(printf '%s\n' "${rows[@]}" | awk '{ print ($1 - $2) / 1e3 }' | median)
  printf '%-21s median %s ms over %s runs\n' "$label:" "$ours" "$pairs"
  printf '%-21s median %s ms over %s runs, each run just after one of ours\n' "/bin/cat:" "$peer" "$pairs"
}

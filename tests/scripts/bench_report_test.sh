#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/bench-report on a run that measured nothing: every figure it lacks
# shows as "no data", and no goal without its figure is called met.
#   bench_report_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/results"
printf '%s\n' 'run.quick 0' 'run.server_core 0' 'run.measure_core 1' 'run.program build/quorvane' >"$dir/results/run.txt"
# Every key and pad sample lost: medians and percentiles have nothing to come from.
for k in key_right key_z pad_button1 pad_stick_right; do
  for d in press release; do
    printf '%s\n' "$k.$d.median_ms nodata" "$k.$d.p95_ms nodata" "floor.$k.$d.median_ms 0.300" "floor.$k.$d.p95_ms 0.400"
  done
  printf '%s\n' "$k.samples 0" "$k.lost 300"
done >"$dir/results/latency.txt"
touch "$dir/results/strace.log" "$dir/results/gb.txt"
"$scripts/bench-report" "$dir/results" "$dir/report.md" 2>/dev/null
goals=$(sed -n '/^## Goals/,/^Load average/p' "$dir/report.md")
failed=0
if grep -q '| met' <<<"$goals" || grep -q '/ met' <<<"$goals"; then
  echo "a goal without its figure is called met:"; grep 'met' <<<"$goals" | grep -v missed; failed=1
fi
grep -q '^| key press to lamp painted, median (Right / Z) | no data ms, no data ms' <<<"$goals" ||
  { echo "the key figures do not say no data:"; grep 'key press' <<<"$goals"; failed=1; }
grep -q '^| no round trip to the X server in a steady pass | no data | none | \*\*missed\*\* (no data) |$' <<<"$goals" ||
  { echo "the round-trip goal is not missed for want of data:"; grep 'round trip' <<<"$goals"; failed=1; }
[ "$(grep -c 'missed\*\* (no data)' <<<"$goals")" -ge 11 ] || { echo "fewer than 11 goals missed for want of data"; failed=1; }
exit $failed

#!/usr/bin/env bash
# Instructions of one frame on each track beside the drift track, counted by
# callgrind over the timed frames only (bench_tracks --count), with llvmpipe
# rasterising on the main thread (LP_NUM_THREADS=0) so that its work is
# counted too. Unlike a frame's time this does not move with the machine's
# load; it stands for the CPU work a frame costs a software renderer.
#
#   xvfb-run -a -s "-screen 0 1366x768x24" bench/track_instructions.sh \
#     [build/release/bench/bench_tracks] [quality 0..2] [frames] [tracks...]
set -euo pipefail
bin="${1:-build/release/bench/bench_tracks}"
quality="${2:-0}"
frames="${3:-10}"
shift $(( $# < 3 ? $# : 3 ))
tracks=("$@")
[ ${#tracks[@]} -gt 0 ] || tracks=(Waterfront Docks_containers Mountains Vladi Green_Track Green_Track2 City Duster Ebisu)
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
count() {
  local f="$out/$1"
  LP_NUM_THREADS=0 valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$f" \
    "$bin" --count "$1" "$quality" "$frames" >"$f.txt" 2>"$f.log" || { cat "$f.log" >&2; exit 1; }
  echo $(( $(awk '/^summary:/ {print $2}' "$f") / frames ))
}
drift=$(count DriftTrack)
printf '%-18s %8s %6s  %s\n' track "Mi/frame" ratio "drawn per frame"
printf '%-18s %8.1f %6s  %s\n' DriftTrack "$(awk -v a="$drift" 'BEGIN{print a/1e6}')" "" "$(cat "$out/DriftTrack.txt")"
for t in "${tracks[@]}"; do
  ir=$(count "$t")
  awk -v t="$t" -v a="$ir" -v b="$drift" -v s="$(cat "$out/$t.txt")" \
    'BEGIN { printf "%-18s %8.1f %6.2f  %s\n", t, a / 1e6, a / b, s }'
done

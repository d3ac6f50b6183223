#!/usr/bin/env bash
# Instructions per car and physics step, ours (WheelPhysics) beside Bullet's
# raycast vehicle on the same worlds, counted by callgrind over the stepping
# loop only (bench_physics --steps toggles the collection around it).
#
#   bench/physics_instructions.sh [build/release/bench/bench_physics] [steps]
set -euo pipefail
bin="${1:-build/release/bench/bench_physics}"
steps="${2:-2000}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
printf '%-6s %5s %14s %14s %8s\n' ground cars "WheelPhysics" "btRaycastV." ratio
for ground in box mesh; do
  for cars in 1 8 32; do
    declare -A ir=()
    for who in ours bullet; do
      f="$out/$who.$ground.$cars"
      valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$f" \
        "$bin" --steps "$who" "$ground" "$cars" "$steps" 2>"$f.log" || { cat "$f.log" >&2; exit 1; }
      total=$(awk '/^summary:/ {print $2}' "$f")
      ir[$who]=$(( total / (steps * cars) ))
    done
    awk -v g="$ground" -v c="$cars" -v a="${ir[ours]}" -v b="${ir[bullet]}" \
      'BEGIN { printf "%-6s %5d %14d %14d %8.2f\n", g, c, a, b, a / b }'
  done
done

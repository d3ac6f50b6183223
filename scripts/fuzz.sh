#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (fuzz/) and runs each for SECONDS
# seconds (default 60) from its corpus in fuzz/corpus/<target>; new inputs
# collect in build/fuzz/corpus/<target>, findings as crash-* files there.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
command -v clang++ >/dev/null || { echo "scripts/fuzz.sh needs clang++ (package clang)" >&2; exit 1; }
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(script options vehicleAsset track catalogue storedValues)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOUNTERSTEER_FUZZ=ON \
  -DCOUNTERSTEER_TESTS=OFF -DCOUNTERSTEER_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j"${JOBS:-4}" --target $(printf 'fuzz_%s ' "${targets[@]}")
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  (cd "build/fuzz/corpus/$t" && "../../fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 . "../../../../fuzz/corpus/$t")
done

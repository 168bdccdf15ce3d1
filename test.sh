#!/usr/bin/env bash
# Runs every test: the host suite (ctest, packaging included), the fuzzers for a
# short bounded time, and the shipped DLL under qemu-i386 where that host exists.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
jobs=$(nproc)

# Fuzzers: clang libFuzzer with ASan and UBSan, each for a few seconds on its seeds.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$jobs"
fuzz_seconds=${QL_FUZZ_SECONDS:-8}
for f in build/fuzz/bin/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); name=${name#fuzz_}
  work=build/fuzz/corpus/$name; mkdir -p "$work"
  seeds=(); [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "fuzzing $name for ${fuzz_seconds}s"
  "$f" -max_total_time="$fuzz_seconds" -artifact_prefix=build/fuzz/ -print_final_stats=0 "$work" "${seeds[@]}" >build/fuzz/$name.log 2>&1 \
    || { tail -n 40 build/fuzz/$name.log; echo "fuzzer $name failed"; exit 1; }
done

# Benchmarks: an optimised build without sanitizers (a benchmark under a
# sanitizer measures the sanitizer); each runs once briefly so a broken one is
# seen. Ratios are read from this build only.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
  -DQL_BENCH=ON >/dev/null
cmake --build build/bench -j "$jobs"
for b in build/bench/bin/bench_*; do
  [ -x "$b" ] || continue
  "$b" --benchmark_min_time=0.01 >build/bench/$(basename "$b").log 2>&1 \
    || { tail -n 20 build/bench/$(basename "$b").log; echo "benchmark $(basename "$b") failed"; exit 1; }
done

# The host suite last, so its closing line is the last word.
cd build/host
ctest -j "$jobs" --output-on-failure

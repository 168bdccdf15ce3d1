#!/usr/bin/env bash
# Runs every test: the host suite (ctest, packaging included), the fuzzers for a
# short bounded time, and the shipped DLL under qemu-i386 where that host exists.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
jobs=$(nproc)

# The 64-bit Windows build of the platform conformance suite and the 32-bit
# DLL host, which ctest's conformance_wine, dllhost and differential tests
# run: built here with all cores rather than inside those tests, beside others.
tests/conformance/run_wine.sh --build-only
tests/dllhost/run.sh --build-only

# Fuzzers: clang libFuzzer with ASan and UBSan, each for a few seconds on its
# seeds, one per core at a time (each fuzzer is one process on one core).
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$jobs"
export QL_FUZZ_SECONDS=${QL_FUZZ_SECONDS:-8}
fuzz_one() {
  local f=$1 name work seeds=()
  name=$(basename "$f"); name=${name#fuzz_}
  work=build/fuzz/corpus/$name; mkdir -p "$work"
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "fuzzing $name for ${QL_FUZZ_SECONDS}s"
  "$f" -max_total_time="$QL_FUZZ_SECONDS" -artifact_prefix=build/fuzz/ -print_final_stats=0 "$work" "${seeds[@]}" \
    >"build/fuzz/$name.log" 2>&1 || { tail -n 40 "build/fuzz/$name.log"; echo "fuzzer $name failed"; return 1; }
}
export -f fuzz_one
find build/fuzz/bin -maxdepth 1 -name 'fuzz_*' -type f -executable | sort | xargs -r -P "$jobs" -I{} bash -c 'fuzz_one {}' ||
  { echo "fuzzing failed"; exit 1; }

# Benchmarks: an optimised build without sanitizers (a benchmark under a
# sanitizer measures the sanitizer); each runs once briefly so a broken one is
# seen, one per core at a time. Ratios are read from this build only, from a
# benchmark run alone, never from these runs.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
  -DQL_BENCH=ON >/dev/null
cmake --build build/bench -j "$jobs"
bench_one() {
  local b=$1 log
  log=build/bench/$(basename "$b").log
  "$b" --benchmark_min_time=0.01 >"$log" 2>&1 || { tail -n 20 "$log"; echo "benchmark $(basename "$b") failed"; return 1; }
}
export -f bench_one
find build/bench/bin -maxdepth 1 -name 'bench_*' -type f -executable | sort | xargs -r -P "$jobs" -I{} bash -c 'bench_one {}' ||
  { echo "a benchmark failed"; exit 1; }

# The host suite last, so its closing line is the last word.
cd build/host
ctest -j "$jobs" --output-on-failure

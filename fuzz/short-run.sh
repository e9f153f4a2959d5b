#!/usr/bin/env bash
# The short fuzz run of the test suite, in two steps:
#   short-run.sh build <source dir> <fuzz build dir>
#       configures and builds the fuzz targets with clang++ in a build of their own;
#   short-run.sh run <source dir> <fuzz build dir> <target> <runs>
#       runs one target from its seed corpus on that many inputs, from a
#       fixed seed, so that a run does the same work on a fast machine and a
#       loaded one, and a failure comes back when it is run again.
# Without clang++ both steps report it and exit 77, which CTest counts as skipped.
set -uo pipefail
step=$1 source=$2 build=$3

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: the fuzz targets are not built or run"
  exit 77
fi

case $step in
build)
  CXX=clang++ cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_FUZZ=ON \
    -DORB_BUILD_TESTS=OFF -DORB_BUILD_BENCH=OFF -DORB_BUILD_GUI=OFF >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
  exec cmake --build "$build" --target fuzzers --parallel 2
  ;;
run)
  target=$4 runs=$5 seed=1
  binary=$build/fuzz/fuzz_$target
  [ -x "$binary" ] || { echo "$binary was not built"; exit 1; }
  # New inputs go to a scratch folder, so the seed corpus stays as committed.
  work=$build/runs/$target
  rm -rf "$work" && mkdir -p "$work/corpus"
  options=()
  [ -f "$source/fuzz/$target.dict" ] && options+=(-dict="$source/fuzz/$target.dict")
  # Long inputs matter here: chains of user functions, long joins of strings.
  [ "$target" = calculate ] && options+=(-max_len=65536)
  # A value too big for memory ends in std::bad_alloc, which the programs
  # report as "Out of memory", rather than in a sanitizer's report.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=256 \
  "$binary" -runs="$runs" -seed=$seed -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$work/" "$work/corpus" "$source/fuzz/corpus/$target" >"$work/log" 2>&1
  status=$?
  grep -E '^#[0-9]+ *DONE|^stat::number_of_executed_units' "$work/log"
  if [ $status -ne 0 ]; then
    tail -n 60 "$work/log"
    echo "fuzz_$target failed (-runs=$runs -seed=$seed); the input that did it is in $work/"
  fi
  exit $status
  ;;
*)
  echo "usage: $0 build|run ..." >&2
  exit 2
  ;;
esac

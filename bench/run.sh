#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/), runs them, prints one table of
# MP/s and ratios and writes it to bench/results.md; runs the in-process conversions
# again with the AVX2 paths switched off (VORLIX_PORTABLE=1, the same build);
# then runs bench/compare.sh for the whole-process comparison, which appends its own
# table; last, one table of every target with its figure and verdict (bench/targets.py).
#
# Environment:
#   BENCH_BUILD  build folder (default build-bench)
#   BENCH_ARGS   extra flags for vorlix_bench, e.g. "--side=1024" for a quick run or
#                "--benchmark_filter=Encode"
#   BENCH_JOBS   parallel build jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build-bench}
jobs=${BENCH_JOBS:-2}
results=bench/results.md

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BENCH=ON -DVORLIX_APP=OFF \
  -DVORLIX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vorlix_bench vorlix_pictures vorlix_clock_probe zrv >/dev/null
portable_json=$build/bench-portable.json
wide_json=$build/bench-wide.json

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
[ -n "$cpu" ] || cpu=$(uname -m)
load=$(cut -d' ' -f1-3 /proc/loadavg)
compiler=$(c++ --version | head -1)
# The clock this process gets (GHz), before and after each part: see bench/clock_probe.cpp.
probe_clock() { "$build/bench/vorlix_clock_probe"; }
clock_start=$(probe_clock)

echo "Running the codec benchmarks (load average before: $load)..." >&2
table=$(mktemp)
targets=$(mktemp)
trap 'rm -f "$table" "$targets"' EXIT
# Three repetitions each; the table shows their median. Wall time, because the
# ZRV-to-BMP benchmark writes a real file.
# shellcheck disable=SC2086  # BENCH_ARGS is a list of flags
"$build/bench/vorlix_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/bench.json" --benchmark_out_format=json --table="$table" --targets="$targets" \
  ${BENCH_ARGS:-} >/dev/null
clock_codec=$(probe_clock)
# The portable paths against the AVX2 ones: both runs alike, the in-process conversions
# alone, one after the other. (The codec's times move with the heap's layout, which the
# other benchmarks of the full run change: in the same process the conversions ran up to
# a third slower there than in a run of their own.)
echo "Running the in-process conversions with and without the AVX2 paths..." >&2
for mode in wide portable; do
  if [ "$mode" = portable ]; then portable_env=1; out=$portable_json; else portable_env=0; out=$wide_json; fi
  # shellcheck disable=SC2086
  VORLIX_PORTABLE=$portable_env "$build/bench/vorlix_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_filter='^(EncodeStreamMemory|ZrvToBmpMemory)/' \
    --benchmark_out="$out" --benchmark_out_format=json ${BENCH_ARGS:-} >/dev/null
done
clock_portable=$(probe_clock)

{
  echo "# Benchmark results"
  echo
  echo "Written by \`make bench\` (bench/run.sh) on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo "Machine: $cpu, $(nproc) cores, $(free -g | awk '/^Mem:/{print $2}') GiB; load average before the run: $load."
  echo "Compiler: $compiler, Release build. The clock during the run: at the end of this file."
  if [ -n "${GLIBC_TUNABLES:-}" ]; then echo "Environment: GLIBC_TUNABLES=$GLIBC_TUNABLES."; fi
  echo
  echo "## Codec"
  echo
  echo "Generated 4096 x 4096 pictures (bench/pictures.cpp): *photo* (gradients under fine noise, few equal"
  echo "neighbours), *plasma* (fractal clouds with a faint grain: about one pixel in ten continues a run) and"
  echo "*flat* (windows, text-like strokes, charts; also as an 8-bit palette BMP with the same"
  echo "pixels). Median of 3 repetitions, wall time per call. MP/s = million pixels per second. *x QOI*: our"
  echo "MP/s divided by the QOI reference codec's on the same pixels (qoi_encode for EncodeBitmap, qoi_decode"
  echo "for ZRV to BMP). Memory is reused for every benchmark alike: freed blocks stay in the heap (glibc's"
  echo "\`mallopt\` with M_MMAP_MAX 0 and M_TRIM_THRESHOLD raised), so QOI's output, allocated on every call,"
  echo "is faulted in once, not in every round. *GHz*: the clock the process got just after the benchmark"
  echo "(median of the repetitions' probes, bench/clock_probe.h); the codec's times follow it, memcpy's"
  echo "hardly. *time / memcpy*: time divided by that of memcpy of the"
  echo "picture's BMP bytes into memory already touched. *time / memcpy to new block*: the same against memcpy"
  echo "into pages just mapped (the first touch of fresh pages, which every converter that writes that many"
  echo "bytes to new memory pays). *size / BMP*: ZRV or QOI file size against the BMP's. Every result is"
  echo "checked against an independent reference inside its benchmark (runs, raster, output file bytes,"
  echo "QOI round trip)."
  echo
  echo "*BMP to ZRV bytes in memory*: EncodeBitmapStream from the BMP's bytes into a memory sink whose block"
  echo "is kept between rounds, as the conversions encode (the target row). EncodeBitmap, the whole-picture"
  echo "call, includes allocating the worst-case run block (width x height x 3 bytes) and shrinking it."
  echo "*ZRV to BMP bytes in memory*: DecodeZrvToBmp from the ZRV file's bytes into a memory sink whose"
  echo "block is kept between rounds (the target row). *ZRV to BMP (read + write files)*: the same stream"
  echo "from a ZRV file into the whole-or-nothing output file in a temporary folder, as \`zrv decode\` does."
  echo
  cat "$table"
} >"$results"

echo
cat "$table"
echo
echo "Written to $results; raw figures in $build/bench.json."
echo

BENCH_TARGETS=$targets bash bench/compare.sh
clock_end=$(probe_clock)
clock_verdict=$(echo "$clock_start $clock_codec $clock_portable $clock_end" | awk '{
  lo = $1; hi = $1
  for (i = 2; i <= NF; i++) { if ($i < lo) lo = $i; if ($i > hi) hi = $i }
  if (lo >= 0.9 * hi) print "steady: within 10% of each other"
  else print "moved: the slowest more than 10% below the fastest"
}')

summary=$(python3 bench/targets.py "$targets" "$wide_json" "$portable_json")
{
  echo
  echo "## Every target"
  echo
  echo "The figures above, one line per target (ratios from this run). *portable*: the in-process"
  echo "conversions run on their own with the AVX2 paths switched off (VORLIX_PORTABLE=1), their median"
  echo "time against a run of the same benchmarks alone with them, made just before."
  echo
  echo "Clock during the run (a chain of dependent additions, bench/clock_probe.cpp): $clock_start GHz"
  echo "before the codec benchmarks, $clock_codec GHz after them, $clock_portable GHz after the portable run,"
  echo "$clock_end GHz after the whole-process part ($clock_verdict). The codec's time follows the clock and memcpy's the"
  echo "memory: on a shared virtual machine whose host withdraws its boost now and then, a slower clock"
  echo "raises every ratio to memcpy, so compare those figures between runs at the same clock."
  echo
  echo "$summary"
} >>"$results"
echo
echo "$summary"

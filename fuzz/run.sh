#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz and runs each for SECONDS (default 60).
# `run.sh smoke` is CI's short run, a few minutes in all: the longest for the RLE
# decoder and the loader, shorter ones for BMP encoding, ZRV decoding, the picture
# formats and the device decoder.
# Fails on any finding: a crash, a sanitizer report, a leak, an allocation above
# the malloc limit, a timeout. Prints how many inputs each target ran.
#
# New inputs go to a scratch corpus under build-fuzz (kept between runs); the
# committed starting corpus in fuzz/corpus is only read. Findings are written to
# build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(fuzz_encode fuzz_decode fuzz_decode_portable fuzz_rle fuzz_pixbuf fuzz_device fuzz_rows)
declare -A time_of
for target in "${targets[@]}"; do time_of[$target]=$seconds; done
if [ "$seconds" = smoke ]; then
  time_of=([fuzz_encode]=30 [fuzz_decode]=30 [fuzz_decode_portable]=20 [fuzz_rle]=45 [fuzz_pixbuf]=45 [fuzz_device]=20 [fuzz_rows]=15)
fi
build=build-fuzz
# The picture formats alone, from their own corpus.
targets+=(fuzz_formats)
if [ "$seconds" = smoke ]; then time_of[fuzz_formats]=20; else time_of[fuzz_formats]=$seconds; fi
# Inputs up to 4 KiB reach every depth with a palette and a few rows, and every
# picture format; no allocation may exceed 64 MiB, which no valid input that small
# needs. Each target gives the code under it a small work budget of its own (the
# picture decoders' ceilings, the sinks' caps, pixels compared), so that a picture
# declaring gigapixels in a few bytes is refused or cut short within milliseconds:
# the targets run over a thousand inputs a second, and no legal picture however
# large it says it is can make one time out.
max_len=4096
malloc_limit_mb=64
rss_limit_mb=1024

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVORLIX_FUZZ=ON \
  -DVORLIX_TESTS=OFF -DVORLIX_APP=OFF -DVORLIX_CLI=OFF -DVORLIX_BENCH=OFF >/dev/null
# fuzz_decode_portable is fuzz_decode run with its AVX2 paths switched off.
programs=()
for target in "${targets[@]}"; do [[ $target == *_portable ]] || programs+=("$target"); done
cmake --build "$build" -j 2 --target "${programs[@]}"

status=0
summary=()
for target in "${targets[@]}"; do
  corpus=fuzz/corpus/${target#fuzz_}
  corpus=${corpus%_portable}  # the portable decode target starts from the decode corpus
  if [ "$target" = fuzz_device ]; then corpus=fuzz/corpus/decode; fi  # so does the device decoder
  scratch=$build/corpus/$target
  findings=$build/findings/$target
  log=$build/$target.log
  mkdir -p "$scratch" "$findings"
  echo "== $target: ${time_of[$target]} s"
  set +e
  portable=0
  if [[ $target == *_portable ]]; then portable=1; fi
  # The named sample pictures are extra seeds for every target.
  VORLIX_PORTABLE=$portable "$build/fuzz/${target%_portable}" "$scratch" "$corpus" tests/pictures \
    -max_total_time="${time_of[$target]}" -max_len="$max_len" -timeout=25 \
    -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb="$malloc_limit_mb" \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$rc" -ne 0 ]; then
    status=1
    tail -n 60 "$log"
    summary+=("$target: FINDING after ${runs:-?} executions (exit $rc), see $findings/ and $log")
  else
    summary+=("$target: ${runs:-?} executions, no findings")
  fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit "$status"

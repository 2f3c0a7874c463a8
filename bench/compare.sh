#!/usr/bin/env bash
# Whole-process comparison on the 4096 x 4096 photo-like, plasma and flat 24-bit pictures:
# `zrv encode` and `zrv decode` against `cp` of the same BMP (the I/O floor), `dd
# bs=1M` (the floor for a program that streams a file through user memory), `dd`
# through one whole-file buffer, and ImageMagick's RLE TGA conversion (`convert in.bmp
# -compress RLE out.tga`, and back to BMP for decoding), timed with hyperfine; peak
# memory of zrv with /usr/bin/time. Then one 16384 x 16384 flat picture (an 805 MB
# BMP), encoded and decoded. Each output is checked against the source's pixels, read
# on their own (bench/check_pixels.py). Prints the tables and appends them to
# bench/results.md.
# Run by bench/run.sh, which builds the programs first.
#
# Environment: BENCH_BUILD (default build-bench), BENCH_SIDE (default 4096),
# BENCH_BIG_SIDE (default 16384; 0 leaves the large case out).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build-bench}
side=${BENCH_SIDE:-4096}
big_side=${BENCH_BIG_SIDE:-16384}
results=bench/results.md
zrv=$(realpath "$build/cli/zrv")
pictures=$build/bench/vorlix_pictures
# Debian's ImageMagick itself, not a wrapper that may stand before it in PATH.
magick=/usr/bin/convert
[ -x "$magick" ] || magick=$(command -v convert)

for tool in "$zrv" "$pictures" "$magick" hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (run bench/run.sh, or make deps)" >&2; exit 1; }
done

work=bench/out
rm -rf "$work"
mkdir -p "$work/enc" "$work/dec"
"$pictures" "$work" "$side"

# hyperfine's median wall time (seconds) of the command named $2 in CSV file $1.
median() {
  awk -F, -v name="$2" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "median") col = i; next }
                        $1 == name { print $col }' "$1"
}

# Peak resident memory (KiB) of a command.
peak_kib() {
  /usr/bin/time -f '%M' -o "$work/peak.txt" "$@" >/dev/null || { echo "compare.sh: $* failed" >&2; exit 1; }
  tail -1 "$work/peak.txt"
}

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "met" : "MISSED") }'; }
# One target's line for bench/run.sh's table of every target (BENCH_TARGETS, a file):
# what, figure, target, verdict.
targets_file=${BENCH_TARGETS:-/dev/null}
target_line() { printf '%s\t%s\t%s\t%s\n' "$@" >>"$targets_file"; }
at_most() { verdict "$(awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) }')"; }

# hyperfine, quiet unless it fails (a command that exits non-zero fails it).
time_them() {
  hyperfine -N --style none --warmup 2 --min-runs 5 --prepare sync "$@" >/dev/null 2>"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for name in photo plasma flat; do
  bmp=$work/$name.bmp
  cp "$bmp" "$work/enc/$name.bmp"
  pixels=$((side * side))
  bmp_bytes=$(stat -c %s "$bmp")

  echo "Timing encode and decode of $name..." >&2
  # BMP -> ZRV. Each command writes its own file, replacing it on every run.
  time_them --export-csv "$work/encode.csv" \
    -n cp "cp $bmp $work/enc/copy.bmp" \
    -n dd1m "dd if=$bmp of=$work/enc/copy-dd1m.bmp bs=1M status=none" \
    -n dd "dd if=$bmp of=$work/enc/copy-dd.bmp bs=$bmp_bytes status=none" \
    -n zrv "$zrv encode -f $work/enc/$name.bmp" \
    -n magick "$magick $bmp -compress RLE $work/enc/$name.tga"

  # ZRV -> BMP, from the files the encoders just made.
  cp "$work/enc/$name.zrv" "$work/dec/$name.zrv"
  cp "$work/enc/$name.tga" "$work/dec/$name.tga"
  time_them --export-csv "$work/decode.csv" \
    -n cp "cp $bmp $work/dec/copy.bmp" \
    -n dd1m "dd if=$bmp of=$work/dec/copy-dd1m.bmp bs=1M status=none" \
    -n dd "dd if=$bmp of=$work/dec/copy-dd.bmp bs=$bmp_bytes status=none" \
    -n zrv "$zrv decode -f $work/dec/$name.zrv" \
    -n magick "$magick $work/dec/$name.tga $work/dec/$name-tga.bmp"

  # The decoded picture, encoded again, must give the same ZRV file: the cut to
  # 5/6/5 bits is the only change a round trip makes (vorlix_bench checks the
  # pixels themselves).
  mkdir -p "$work/check"
  cp "$work/dec/$name.bmp" "$work/check/$name.bmp"
  "$zrv" encode -f "$work/check/$name.bmp" >/dev/null
  if ! cmp -s "$work/check/$name.zrv" "$work/enc/$name.zrv"; then
    echo "compare.sh: the decoded $name picture does not encode to the same ZRV file" >&2
    exit 1
  fi
  # A fault both directions share passes that; the pixels, read here on their own, don't.
  python3 bench/check_pixels.py "$bmp" "$work/enc/$name.zrv" "$work/dec/$name.bmp" ||
    { echo "compare.sh: zrv's $name outputs don't hold the source's pixels" >&2; exit 1; }

  zrv_bytes=$(stat -c %s "$work/enc/$name.zrv")
  runs_bytes=$((zrv_bytes - 14))
  enc_peak=$(peak_kib "$zrv" encode -f "$work/enc/$name.bmp")
  dec_peak=$(peak_kib "$zrv" decode -f "$work/dec/$name.zrv")
  # Both directions stream: 16 MiB whatever the picture.
  enc_limit=$(( 16 * 1024 ))
  dec_limit=$(( 16 * 1024 ))

  for step in encode decode; do
    csv=$work/$step.csv
    t_cp=$(median "$csv" cp); t_dd1m=$(median "$csv" dd1m); t_dd=$(median "$csv" dd)
    t_zrv=$(median "$csv" zrv); t_magick=$(median "$csv" magick)
    if [ "$step" = encode ]; then peak=$enc_peak limit=$enc_limit; else peak=$dec_peak limit=$dec_limit; fi
    x_cp=$(ratio "$t_zrv" "$t_cp"); x_dd1m=$(ratio "$t_zrv" "$t_dd1m"); x_magick=$(ratio "$t_magick" "$t_zrv")
    targets="within 1.25x dd bs=1M: $(verdict "$(awk -v r="$x_dd1m" 'BEGIN { print (r <= 1.25) }')")"
    targets+="; within 1.5x cp: $(verdict "$(awk -v r="$x_cp" 'BEGIN { print (r <= 1.5) }')")"
    targets+="; >= 10x faster than ImageMagick: $(verdict "$(awk -v r="$x_magick" 'BEGIN { print (r >= 10) }')")"
    targets+="; memory: $(verdict "$((peak <= limit))")"
    target_line "$name $side^2, zrv $step" "${x_dd1m}x dd bs=1M" "<= 1.25x dd bs=1M" "$(at_most "$x_dd1m" 1.25)"
    target_line "$name $side^2, zrv $step" "${x_cp}x cp" "<= 1.5x cp" "$(at_most "$x_cp" 1.5)"
    target_line "$name $side^2, zrv $step" "ImageMagick ${x_magick}x slower" ">= 10x" "$(verdict "$(awk -v r="$x_magick" 'BEGIN { print (r >= 10) }')")"
    target_line "$name $side^2, zrv $step" "peak $(mib "$peak") MiB" "<= 16 MiB" "$(verdict "$((peak <= limit))")"
    rows+=("| $name | zrv $step | $(ms "$t_zrv") | $(ms "$t_cp") | $x_cp | $(ms "$t_dd1m") | $x_dd1m | $(ms "$t_dd") | $(ratio "$t_zrv" "$t_dd") | $(ms "$t_magick") | $x_magick | $(mib "$peak") | $(mib "$limit") | $targets |")
  done
done

table=$(
  echo "| Picture | Step | zrv ms | cp ms | zrv / cp | dd 1M ms | zrv / dd 1M | dd whole ms | zrv / dd whole | ImageMagick ms | ImageMagick / zrv | zrv peak MiB | limit MiB | Targets |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
  printf '%s\n' "${rows[@]}"
)

{
  echo
  echo "## Whole process"
  echo
  echo "Load average before this part: $load."
  echo
  echo "$side x $side 24-bit pictures, files in bench/out/ (warm page cache). Median wall time of at least 5"
  echo "runs after 2 warm-up runs (hyperfine, no shell); before each run, \`sync\` (not timed) writes back what"
  echo "the runs before it left, so no command pays for another's write-back. *cp*: copying the BMP, the I/O"
  echo "floor for a file of that size (GNU cp copies inside the kernel, with copy_file_range). *dd 1M*: copying"
  echo "the BMP through"
  echo "a 1 MiB buffer (\`dd bs=1M\`), the floor for a program that streams a file through user memory, as"
  echo "zrv encode and zrv decode do. *dd whole*: through one buffer of the file's size (\`dd bs=SIZE\`), as a"
  echo "converter that reads its source whole would. *ImageMagick*: \`convert in.bmp -compress RLE out.tga\`"
  echo "for encoding and \`convert in.tga out.bmp\` for decoding. *Peak*: maximum resident set of zrv"
  echo "(/usr/bin/time); limit: 16 MiB for any picture. Each decoded picture was encoded again and gave the"
  echo "same ZRV file, and both outputs held the source's pixels cut to 5/6/5 bits (bench/check_pixels.py)."
  echo
  echo "$table"
} >>"$results"

# One large picture: 16384 x 16384 flat, an 805 MB BMP, encoded and then decoded
# from its ZRV file.
big_rows=()
if [ "$big_side" -gt 0 ]; then
  big=$work/big
  mkdir -p "$big"
  echo "Timing a $big_side x $big_side picture..." >&2
  "$pictures" "$big" "$big_side" flat
  mv "$big/flat.bmp" "$big/source.bmp"
  cp "$big/source.bmp" "$big/flat.bmp"
  big_bytes=$(stat -c %s "$big/source.bmp")
  hyperfine -N --style none --warmup 1 --min-runs 3 --prepare sync --export-csv "$work/big.csv" \
    -n cp "cp $big/source.bmp $big/copy.bmp" \
    -n dd1m "dd if=$big/source.bmp of=$big/copy-dd1m.bmp bs=1M status=none" \
    -n encode "$zrv encode -q -f $big/flat.bmp" \
    -n decode "$zrv decode -q -f -o $big/decoded.bmp $big/flat.zrv" >/dev/null 2>"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
  big_enc_peak=$(peak_kib "$zrv" encode -q -f "$big/flat.bmp")
  big_dec_peak=$(peak_kib "$zrv" decode -q -f -o "$big/decoded.bmp" "$big/flat.zrv")
  # The decoded BMP, encoded again, must give the same ZRV file.
  "$zrv" encode -q -o "$big/again.zrv" "$big/decoded.bmp"
  if ! cmp -s "$big/flat.zrv" "$big/again.zrv"; then
    echo "compare.sh: the decoded $big_side x $big_side picture does not encode to the same ZRV file" >&2
    exit 1
  fi
  python3 bench/check_pixels.py "$big/source.bmp" "$big/flat.zrv" "$big/decoded.bmp" ||
    { echo "compare.sh: zrv's $big_side x $big_side outputs don't hold the source's pixels" >&2; exit 1; }
  t_cp=$(median "$work/big.csv" cp); t_dd1m=$(median "$work/big.csv" dd1m)
  for step in encode decode; do
    t_zrv=$(median "$work/big.csv" "$step")
    if [ "$step" = encode ]; then peak=$big_enc_peak; else peak=$big_dec_peak; fi
    x_cp=$(ratio "$t_zrv" "$t_cp"); x_dd1m=$(ratio "$t_zrv" "$t_dd1m")
    targets="within 1.25x dd bs=1M: $(verdict "$(awk -v r="$x_dd1m" 'BEGIN { print (r <= 1.25) }')")"
    targets+="; within 1.5x cp: $(verdict "$(awk -v r="$x_cp" 'BEGIN { print (r <= 1.5) }')")"
    targets+="; memory: $(verdict "$((peak <= 16 * 1024))")"
    target_line "flat $big_side^2, zrv $step" "${x_dd1m}x dd bs=1M" "<= 1.25x dd bs=1M" "$(at_most "$x_dd1m" 1.25)"
    target_line "flat $big_side^2, zrv $step" "${x_cp}x cp" "<= 1.5x cp" "$(at_most "$x_cp" 1.5)"
    target_line "flat $big_side^2, zrv $step" "peak $(mib "$peak") MiB" "<= 16 MiB" "$(verdict "$((peak <= 16 * 1024))")"
    big_rows+=("| flat $big_side x $big_side ($((big_bytes / 1000000)) MB BMP) | zrv $step | $(ms "$t_zrv") | $(ms "$t_cp") | $x_cp | $(ms "$t_dd1m") | $x_dd1m | $(mib "$peak") | 16.0 | $targets |")
  done
  rm -rf "$big"
fi
big_table=""
if [ ${#big_rows[@]} -gt 0 ]; then
  big_table=$(
    echo "| Picture | Step | zrv ms | cp ms | zrv / cp | dd 1M ms | zrv / dd 1M | zrv peak MiB | limit MiB | Targets |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"
    printf '%s\n' "${big_rows[@]}"
  )
  {
    echo
    echo "One $big_side x $big_side flat picture, encoded, then decoded from its ZRV file (median of at least"
    echo "3 runs after 1 warm-up run, each after a \`sync\`; same columns as above)."
    echo
    echo "$big_table"
  } >>"$results"
fi

echo
echo "$table"
echo
echo "$big_table"
echo
echo "Appended to $results."

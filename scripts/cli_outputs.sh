#!/usr/bin/env bash
# Runs a zrv binary over every fuzz input and test picture and prints, for each run,
# its exit code, a hash of its standard output, standard error and output file. Two
# listings from two builds that differ show where the converter's behaviour changed:
#
#   scripts/cli_outputs.sh old/zrv > before.txt
#   scripts/cli_outputs.sh build/cli/zrv > after.txt
#   diff before.txt after.txt
#
# Each input is converted by name (regular file) and from a pipe, both ways, to BMP,
# PNG and standard output, and described with info.
set -u
zrv=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hash() { sha256sum | cut -c1-16; }

# One run in the scratch folder: `label`, then the command. The output file is out.*
run() {
    local label=$1
    shift
    rm -f "$work"/out.*
    (cd "$work" && "$@" > stdout 2> stderr)
    local rc=$?
    local files=""
    for f in "$work"/out.*; do
        [ -e "$f" ] && files+=" ${f##*/}=$(hash < "$f")"
    done
    printf '%s rc=%d out=%s err=%s%s\n' "$label" "$rc" "$(hash < "$work/stdout")" "$(hash < "$work/stderr")" "$files"
    if [ -s "$work/stderr" ]; then sed 's/^/    /' "$work/stderr"; fi
}

find "$root/fuzz/corpus" "$root/tests/data" "$root/tests/pictures" -type f | LC_ALL=C sort | while read -r input; do
    echo "== ${input#"$root"/}"
    cp "$input" "$work/in"
    run "encode"        "$zrv" encode -o out.zrv in
    run "encode-pipe"   bash -o pipefail -c "cat in | '$zrv' encode -o out.zrv -"
    run "encode-stdout" bash -o pipefail -c "'$zrv' encode -o - in | cat"
    run "decode"        "$zrv" decode -o out.bmp in
    run "decode-pipe"   bash -o pipefail -c "cat in | '$zrv' decode -o out.bmp -"
    run "decode-stdout" bash -o pipefail -c "'$zrv' decode -o - in | cat"
    run "decode-png"    "$zrv" decode --to png -o out.png in
    run "info"          "$zrv" info in
done

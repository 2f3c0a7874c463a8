#!/usr/bin/env bash
# The bash completion of zrv, driven as bash's programmable completion drives it: the
# commands, each command's options (every option its --help lists, none of another
# command's), the values of --to, and file names by direction.
# Usage: completion_test.sh <zrv> <zrv.bash>
set -uo pipefail

zrv=$(realpath "$1")
completion=$(realpath "$2")
framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || { echo "completion_test: FAIL: bash-completion is not installed" >&2; exit 1; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch a.bmp B.BMP c.png d.jpg e.jpeg f.gif g.webp h.zrv I.ZRV j.txt k.zrv.txt
mkdir sub

# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"

failures=0
fail() {
  echo "completion_test: FAIL: $*" >&2
  failures=$((failures + 1))
}

# What completing LINE (the cursor at its end) offers, one word a line, sorted.
offers() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zrv zrv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

expect() {
  local line=$1 want=$2 got
  got=$(offers "$line" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || fail "'$line' offers '$got', not '$want'"
}

# Words of the line, files by direction, option values.
expect 'zrv ' '--help --version decode encode info'
expect 'zrv de' 'decode'
expect 'zrv encode ' 'B.BMP a.bmp c.png d.jpg e.jpeg f.gif g.webp sub'
expect 'zrv encode a.bmp ' 'B.BMP a.bmp c.png d.jpg e.jpeg f.gif g.webp sub'
expect 'zrv decode ' 'I.ZRV h.zrv sub'
expect 'zrv info ' 'I.ZRV h.zrv sub'
expect 'zrv decode -q ' 'I.ZRV h.zrv sub'
expect 'zrv decode --to ' 'bmp c png rgb565'
expect 'zrv decode --to p' 'png'
expect 'zrv encode --to ' 'c zrv'
expect 'zrv encode --background ' ''
expect 'zrv decode -o ' 'B.BMP I.ZRV a.bmp c.png d.jpg e.jpeg f.gif g.webp h.zrv j.txt k.zrv.txt sub'
expect 'zrv decode -- -' ''
expect 'zrv encode --q' '--quiet'

# Every option that a command's --help lists is offered for it, and no other.
for command in encode decode info; do
  offered=$(offers "zrv $command -")
  listed=$("$zrv" "$command" --help | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[ ,]//' | sort -u)
  [ -n "$listed" ] || fail "zrv $command --help lists no options"
  for option in $listed; do
    grep -qxF -- "$option" <<<"$offered" || fail "zrv $command - does not offer $option"
  done
done
# An option whose --help gives its values ("--to TEXT:{bmp,png}") is completed with
# exactly those.
for command in encode decode info; do
  while read -r option values; do
    want=$(tr ',' '\n' <<<"$values" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    expect "zrv $command $option " "$want"
  done < <("$zrv" "$command" --help | sed -nE 's/^ *(-[a-z],)?(--[a-z-]+) [A-Z]+:\{([^}]*)\}.*/\2 \3/p')
done
offers 'zrv encode -' | grep -qxF -- --big-endian && fail "zrv encode offers decode's --big-endian"
offers 'zrv info -' | grep -qxF -- --output && fail "zrv info offers --output"

[ "$failures" -eq 0 ] || exit 1
echo "completion_test: passed"

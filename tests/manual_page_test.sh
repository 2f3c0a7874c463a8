#!/usr/bin/env bash
# A program's manual page against the program: every option that its --help lists
# (and each command's, for zrv) has an entry in the page's source, every ZRV_*
# environment variable the program reads is described, and the built page reads
# without a warning from man (groff's and man's own).
# Usage: manual_page_test.sh <program> <page source .scd> [<built page>]
set -uo pipefail

program=$1
source=$2
page=${3:-}

failures=0
fail() {
  echo "manual_page_test: FAIL: $*" >&2
  failures=$((failures + 1))
}

# The options a --help text lists: -x and --long words at the start of an option line.
options_of() {
  grep -E '^ *-' | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | sed 's/^[ ,]//'
}

helps=("$("$program" --help)")
if [ "$(basename "$program")" = zrv ]; then
  commands=$("$program" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }')
  [ -n "$commands" ] || fail "zrv --help lists no commands"
  for command in $commands; do
    grep -qE "^\*$command\* " "$source" || fail "$source has no entry for the command $command"
    helps+=("$("$program" "$command" --help)")
  done
fi
listed=$(printf '%s\n' "${helps[@]}" | options_of | sort -u)
[ -n "$listed" ] || fail "$program --help lists no options"
for option in $listed; do
  # An entry starts a line with the option in bold: "*--to* ..." or "*-o*, *--output* ...".
  grep -qE -- "^(\*-[a-zA-Z]\*, )?\*$option\*" "$source" || fail "$source has no entry for $option"
done

# Environment variables: the names the program holds are the names it reads.
for variable in $(grep -aoE 'ZRV_[A-Z_]+' "$program" | sort -u); do
  grep -qE "^\*$variable\*" "$source" || fail "$source does not describe $variable"
done

if [ -n "$page" ]; then
  [ -s "$page" ] || fail "no manual page $page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on $page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"; do
    grep -qx "$section" <<<"$text" || fail "$page has no $section section"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "manual_page_test: passed ($(wc -w <<<"$listed") options)"

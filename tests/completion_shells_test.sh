#!/usr/bin/env bash
# The zsh and fish completions of zrv, each in its own shell: commands, the values of
# --to, options by command and file names by direction. zsh completes only inside
# its line editor, so it runs on a pseudo-terminal (zsh/zpty) and the listing that
# two Tabs print is read back.
# Usage: completion_shells_test.sh <folder with _zrv and zrv.fish>
set -uo pipefail

completions=$(realpath "$1")
for shell in zsh fish; do
  command -v $shell >/dev/null || { echo "completion_shells_test: FAIL: $shell is not installed" >&2; exit 1; }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/files" "$folder/files/sub" "$folder/fpath"
(cd "$folder/files" && touch a.bmp B.BMP c.png d.jpg f.gif g.webp h.zrv I.ZRV j.txt k.zrv.txt)
cp "$completions/_zrv" "$folder/fpath/"

failures=0
fail() {
  echo "completion_shells_test: FAIL: $*" >&2
  failures=$((failures + 1))
}

# The words a shell offers for LINE, sorted, on one line.
fish_offers() {
  (cd "$folder/files" && fish -N -c "source '$completions/zrv.fish'; complete -C '$1'") |
    cut -f1 | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
# zsh starts once (compinit is slow) and answers every line in ZSH_LINES: the
# listing of each goes into zsh-N, N counting from 0.
ZSH_LINES=('zrv ' 'zrv encode ' 'zrv decode ' 'zrv info ' 'zrv decode --to ' 'zrv encode --to ')
run_zsh() {
  cat >"$folder/drive.zsh" <<'ZSH'
zmodload zsh/zpty
zpty z 'TERM=dumb zsh -f -i'
zpty -w z "PS1=''; unset zle_bracketed_paste; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; unsetopt beep prompt_sp prompt_cr"
zpty -w z "cd $2; print READY\$((6*7))"
local chunk out n=0 quiet tries
while zpty -r z chunk; do [[ $chunk == *READY42* ]] && break; done
for line in ${@:4}; do
  zpty -n -w z "$line"$'\t\t'
  # The listing is complete when nothing more arrives for half a second.
  out="" quiet=0 tries=0
  while (( quiet < 5 && tries < 200 )); do
    if zpty -r -t z chunk; then out+=$chunk; quiet=0; else sleep 0.1; (( quiet++ )); fi
    (( tries++ ))
  done
  print -r -- $out >$3/zsh-$n
  (( n++ ))
  zpty -n -w z $'\C-e\C-u'  # end of line, then kill it: a fresh empty line
  # The echo of the command holds "SYNC$((6*7))", only its output "SYNC42".
  zpty -w z 'print SYNC$((6*7))'
  while zpty -r z chunk; do [[ $chunk == *SYNC42* ]] && break; done
done
zpty -d z
ZSH
  zsh -f "$folder/drive.zsh" "$folder/fpath" "$folder/files" "$folder" "${ZSH_LINES[@]}"
}
zsh_offers() {
  local n
  for n in "${!ZSH_LINES[@]}"; do [ "${ZSH_LINES[n]}" = "$1" ] && break; done
  [ "${ZSH_LINES[n]}" = "$1" ] || { echo "'$1' is not in ZSH_LINES"; return; }
  # The listing: the lines between the typed line and the line that the second Tab
  # completed; of a described list, the first word of each line.
  tr '\r' '\n' <"$folder/zsh-$n" | grep -v '^ *$' |
    awk -v typed="$1" 'listing && index($0, typed) == 1 { exit }
                       listing { if ($2 == "--") print $1; else for (i = 1; i <= NF; i++) print $i }
                       $0 == typed { listing = 1 }' |
    LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local shell=$1 line=$2 want=$3 got
  got=$(${shell}_offers "$line")
  [ "$got" = "$want" ] || fail "$shell: '$line' offers '$got', not '$want'"
}

expect fish 'zrv ' 'decode encode info'
expect fish 'zrv encode ' 'B.BMP a.bmp c.png d.jpg f.gif g.webp sub/'
expect fish 'zrv decode ' 'I.ZRV h.zrv sub/'
expect fish 'zrv info ' 'I.ZRV h.zrv sub/'
expect fish 'zrv decode --to ' 'bmp c png rgb565'
expect fish 'zrv encode --to ' 'c zrv'
expect fish 'zrv encode --' '--background --dither --force --help --name --output --quiet --to'
expect fish 'zrv decode --' '--big-endian --force --help --name --output --quiet --to'

run_zsh
expect zsh 'zrv ' 'decode encode info'
expect zsh 'zrv encode ' 'B.BMP a.bmp c.png d.jpg f.gif g.webp sub/'
expect zsh 'zrv decode ' 'I.ZRV h.zrv sub/'
expect zsh 'zrv info ' 'I.ZRV h.zrv sub/'
expect zsh 'zrv decode --to ' 'bmp c png rgb565'
expect zsh 'zrv encode --to ' 'c zrv'

[ "$failures" -eq 0 ] || exit 1
echo "completion_shells_test: passed"

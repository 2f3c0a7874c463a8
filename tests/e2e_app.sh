#!/usr/bin/env bash
# End to end: the real desktop program under X, driven from the keyboard as a user
# would with xdotool. Alt+B opens the BMP chooser; the path goes in through the
# chooser's location field (Ctrl+L, then pasted with xclip: typing it would race
# GTK's completion); Enter converts; the one message box is captioned with the
# program's name; the ZRV file beside the source holds the expected bytes. Converting
# that ZRV file back asks before replacing the original BMP: Escape keeps it, Alt+R
# replaces it with the decoded bytes. After each message and a cancelled chooser the focus is back on the
# button that started it, so Enter opens the chooser again. Then the context menu (Shift+F10, the Menu key or a right click, then
# I) opens the about box, and Escape closes the program, which exits with status 0.
# Last, the command line: --help, 60 files converted with one message that fits
# the screen, and two files whose outputs exist, asked about one by one.
#
# Usage: e2e_app.sh <path of the Vorlix executable>. Needs DISPLAY, xdotool, xclip.
# Every wait has a time limit; a failure says which step failed.
set -euo pipefail

vorlix=$1
step_timeout=15

fail() {
  echo "e2e_app: FAIL: $*" >&2
  exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under Xvfb (the Makefile's xvfb-run, or CI's)"
for tool in xdotool xclip; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done
[ -x "$vorlix" ] || fail "no program at $vorlix"

work=$(mktemp -d)
app_pid=""
clip_pid=""
cleanup() {
  [ -n "$clip_pid" ] && kill "$clip_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# wait_window, wait_gone and keys_to.
source "$(dirname "$0")/window_steps.sh"

count_windows() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l
}

# A 3 by 2 picture, 24 bits, in a folder whose name has a space and an umlaut, and
# the ZRV file that it makes: the bottom row red, red, red; the top row red, red, blue.
folder="$work/Bilder für Vorlix"
mkdir -p "$folder" "$work/home"
source_path="$folder/photo.bmp"
printf '%b' \
  '\x42\x4d\x4e\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00' \
  '\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00' \
  '\x18\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  '\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00' \
  '\x00\x00\xff\x00\x00\xff\xff\x00\x00\x00\x00\x00' >"$source_path"
printf '%b' \
  '\x4d\x50\x03\x00\x00\x00\x03\x00\x02\x00\x00\x00\x07\x00' \
  '\x03\x00\xf8\x02\x00\xf8\x01\x1f\x00' >"$work/expected.zrv"
# That ZRV file decoded: the same rows cut to 5/6/5 bits (red 248, 0, 0; blue 0, 0, 248),
# with no resolution of its own.
printf '%b' \
  '\x42\x4d\x4e\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00' \
  '\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00' \
  '\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  '\x00\x00\xf8\x00\x00\xf8\x00\x00\xf8\x00\x00\x00' \
  '\x00\x00\xf8\x00\x00\xf8\xf8\x00\x00\x00\x00\x00' >"$work/expected.bmp"

# The program, with a home of its own, so that nothing of the user's is touched, and
# GTK's settings kept in memory.
(cd "$work" && HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 exec "$vorlix") &
app_pid=$!

main=$(wait_window "Convert BMP to ZRV" "start-up")

# A name that is not UTF-8 (Latin-1 "été.bmp") in the program's start folder: the
# first chooser lists it after the folders, End selects it, Enter converts it, and
# the output is written under the same bytes.
latin="$work/$(printf '\xe9t\xe9')"
cp "$source_path" "$latin.bmp"
keys_to "$main" alt+b
chooser=$(wait_window "Source BMP To ZRV:" "Alt+B")
sleep 1.5
keys_to "$chooser" End
sleep 0.3
xdotool key --clearmodifiers Return
message=$(wait_window "Vorlix" "the result message for the Latin-1 name")
cmp "$latin.zrv" "$work/expected.zrv" || fail "the Latin-1 name's ZRV file is missing or wrong"
keys_to "$message" Return
wait_gone "Vorlix" "Enter on the message box"

# The focus is back on "BMP --> ZRV", not on "Close": one Enter more opens the chooser
# again instead of ending the program, also after a cancelled chooser.
keys_to "$main" Return
chooser=$(wait_window "Source BMP To ZRV:" "Enter after the message (the focus back on the BMP button?)")
keys_to "$chooser" Escape
wait_gone "Source BMP To ZRV:" "Escape in the chooser"
keys_to "$main" Return

# The chooser's location field takes the pasted path; Enter opens it. The paste
# arrives asynchronously, so a chooser that is still open gets the path again.
choose_file() {
  local title=$1 path=$2 chooser
  chooser=$(wait_window "$title" "the chooser")
  [ -n "$clip_pid" ] && kill "$clip_pid" 2>/dev/null || true
  printf '%s' "$path" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
  clip_pid=$!
  for attempt in 1 2 3; do
    keys_to "$chooser" ctrl+l
    sleep 0.3
    xdotool key --clearmodifiers ctrl+a ctrl+v
    sleep $((attempt))
    xdotool key --clearmodifiers Return
    if timeout 5 xdotool search --sync --onlyvisible --name "^Vorlix\$" >/dev/null 2>&1; then return 0; fi
    # The chooser took the path: on a busy machine the message may come later still.
    if ! xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
      timeout "$step_timeout" xdotool search --sync --onlyvisible --name "^Vorlix\$" >/dev/null 2>&1 ||
        fail "the chooser closed but no message box appeared"
      return 0
    fi
    echo "e2e_app: chooser still open, pasting again (attempt $attempt)" >&2
  done
}
choose_file "Source BMP To ZRV:" "$source_path"

message=$(wait_window "Vorlix" "the result message, captioned with the program's name")
[ "$(count_windows "Vorlix")" -eq 1 ] || fail "more than one message box"
output="$folder/photo.zrv"
[ -f "$output" ] || fail "no $output"
cmp "$output" "$work/expected.zrv" || fail "$output differs from the expected ZRV bytes"
keys_to "$message" Return
wait_gone "Vorlix" "Enter on the message box"

# ZRV back to BMP would replace the original photo.bmp: the question comes first.
# Escape (Cancel) keeps it and shows nothing more; Alt+R replaces it. The chooser
# starts in the folder of the file chosen last, where photo.zrv is the only ZRV file:
# Down selects it.
original=$(od -An -tx1 "$source_path")
keys_to "$main" alt+v
chooser=$(wait_window "Source ZRV To BMP:" "Alt+V")
sleep 1.5
keys_to "$chooser" Down
sleep 0.3
xdotool key --clearmodifiers Return
question=$(wait_window "Vorlix" "the question before replacing photo.bmp (the chooser started in its folder?)")
keys_to "$question" Escape
wait_gone "Vorlix" "Escape on the replace question"
sleep 0.5
[ "$(count_windows "Vorlix")" -eq 0 ] || fail "a message followed Cancel"
[ "$(od -An -tx1 "$source_path")" = "$original" ] || fail "Cancel changed photo.bmp"

keys_to "$main" alt+v
choose_file "Source ZRV To BMP:" "$output"
question=$(wait_window "Vorlix" "the question before replacing photo.bmp")
keys_to "$question" alt+r
# The result message has the question's title: wait for a window other than it.
message=""
for _ in $(seq $((step_timeout * 10))); do
  message=$(xdotool search --onlyvisible --name "^Vorlix\$" 2>/dev/null | grep -vx "$question" | head -n 1) || true
  [ -n "$message" ] && break
  sleep 0.1
done
[ -n "$message" ] || fail "no result message after Alt+R on the replace question"
[ "$(od -An -tx1 "$source_path")" != "$original" ] || fail "Replace left photo.bmp as it was"
cmp "$source_path" "$work/expected.bmp" || fail "photo.bmp after Replace is not the decoded ZRV file"
keys_to "$message" Return
wait_gone "Vorlix" "Enter on the message box"

# The about box from the context menu's entry: Shift+F10, the Menu key, a right click.
for opener in shift+F10 Menu click; do
  if [ "$opener" = click ]; then
    xdotool mousemove --window "$main" 20 20 click 3
  else
    keys_to "$main" "$opener"
  fi
  sleep 0.5
  xdotool key --clearmodifiers i
  about=$(wait_window "Info .+ber Vorlix" "$opener, then I")
  keys_to "$about" Escape
  wait_gone "Info .+ber Vorlix" "Escape in the about box"
done

# Escape ends the program.
keys_to "$main" Escape
for _ in $(seq $((step_timeout * 10))); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program is still running ${step_timeout}s after Escape"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program exited with status $status"

# The program keeps no settings of its own.
leftovers=$(find "$work/home" -iname '*vorlix*' | head -n 5)
[ -z "$leftovers" ] || fail "configuration written: $leftovers"

# --help prints the usage on stdout, without a display.
usage=$(env -u DISPLAY "$vorlix" --help) || fail "--help did not exit with status 0"
case "$usage" in "Usage: Vorlix [FILE...]"*) ;; *) fail "--help printed: $usage" ;; esac

# 60 files on the command line, 2 of them no pictures: one message, summary first,
# inside the screen with its OK button; Enter ends the program with status 1.
mkdir -p "$work/many"
for i in $(seq 1 58); do cp "$folder/photo.bmp" "$work/many/picture $i.bmp"; done
echo text >"$work/many/notes 1.bmp"
echo text >"$work/many/notes 2.bmp"
(cd "$work" && HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 exec "$vorlix" "$work"/many/*.bmp) &
app_pid=$!
message=$(wait_window "Vorlix" "the message for 60 files")
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$message")"
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] ||
  fail "the message box ($WIDTH x $HEIGHT at $X,$Y) is not inside the $screen_w x $screen_h screen"
[ $((WIDTH * 3)) -le $((screen_w * 2 + 3)) ] && [ $((HEIGHT * 3)) -le $((screen_h * 2 + 3)) ] ||
  fail "the message box ($WIDTH x $HEIGHT) is larger than 2/3 of the screen"
[ "$(ls "$work"/many/*.zrv | wc -l)" -eq 58 ] || fail "not 58 ZRV files made"
keys_to "$message" Return
for _ in $(seq $((step_timeout * 10))); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 1 ] || fail "the program exited with status $status after 2 failed files (expected 1)"

# Two files given whose outputs exist: a question for each, "beach 2" before "beach
# 10", and each takes the keyboard by itself: no window is focused by hand here and
# the pointer is out of the way. Alt+S skips the first, Alt+R replaces the second,
# Enter ends the program.
mkdir -p "$work/beach"
for n in 2 10; do
  cp "$source_path" "$work/beach/beach $n.bmp"
  echo old >"$work/beach/beach $n.zrv"
done
xdotool mousemove 0 0
(cd "$work" && HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 exec "$vorlix" "$work/beach/beach 10.bmp" "$work/beach/beach 2.bmp") &
app_pid=$!
first=$(wait_window "Vorlix" "the question for beach 2.zrv")
sleep 1
xdotool key --clearmodifiers alt+s
second=""
for _ in $(seq $((step_timeout * 10))); do
  second=$(xdotool search --onlyvisible --name "^Vorlix\$" 2>/dev/null | grep -vx "$first" | head -n 1) || true
  [ -n "$second" ] && break
  sleep 0.1
done
[ -n "$second" ] || fail "no second question after Alt+S on the first (did the question take the keyboard?)"
sleep 1
xdotool key --clearmodifiers alt+r
# A button pressed by its mnemonic is clicked a quarter of a second later (GTK shows
# it pressed meanwhile): an Enter before that would press Cancel.
sleep 1
for _ in $(seq $((step_timeout * 10))); do
  kill -0 "$app_pid" 2>/dev/null || break
  xdotool key --clearmodifiers Return
  sleep 0.5
done
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program exited with status $status after Skip and Replace"
[ "$(cat "$work/beach/beach 2.zrv")" = old ] || fail "beach 2.zrv was replaced although skipped (or asked second)"
cmp "$work/beach/beach 10.zrv" "$work/expected.zrv" || fail "beach 10.zrv was not replaced by Alt+R"

echo "e2e_app: passed"

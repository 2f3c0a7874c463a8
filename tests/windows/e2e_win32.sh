#!/usr/bin/env bash
# End to end under Wine: the real Vorlix.exe on an X display, driven from the
# keyboard with xdotool as a user would, its windows read with window_text.exe.
# Alt+B converts a BMP through the chooser (the path typed into the file-name field);
# converting the ZRV back asks before replacing the BMP: Escape keeps it, Alt+R
# replaces it; a file that is no picture ends in "ERROR creating" with the reason; F1
# without the help page says where it looked; the window menu's entry opens the about
# box, which disables the dialog; Escape ends the program with status 0. Then files on
# the command line, under another name of the program: one message captioned with
# that name, and the exit status. Every output is compared with the Linux zrv's.
#
#   e2e_win32.sh VORLIX_EXE WINDOW_TEXT_EXE NATIVE_ZRV WORK_DIR
#
# Runs in the Wine session of run_under_wine.sh (WINEPREFIX and wineserver set up);
# needs DISPLAY and xdotool. Every wait has a time limit; a failure says which step.
set -euo pipefail

vorlix_exe=$(realpath "$1")
window_text_exe=$(realpath "$2")
native_zrv=$(realpath "$3")
work=$4
step_timeout=20
wine=$(command -v wine || command -v wine64)

fail() {
  echo "e2e_win32: FAIL: $*" >&2
  exit 1
}
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"

rm -rf "$work"
mkdir -p "$work/bin" "$work/Bilder"
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true' EXIT

# The program alone in a folder, without its help page, so that F1 has to say so.
cp "$vorlix_exe" "$work/bin/Vorlix.exe"

# wait_window, wait_gone and keys_to.
source "$(dirname "$0")/../window_steps.sh"
shows() {  # shows TITLE: what the window of that title shows (window_text.exe)
  local text
  for _ in $(seq 20); do  # X may show a window a moment before Windows calls it visible
    text=$("$wine" "$window_text_exe" "$1" 2>/dev/null) && break
    sleep 0.2
  done
  tr -d '\r' <<<"$text"
}
expect_shown() {  # expect_shown TITLE TEXT WHAT: the window shows a line holding TEXT
  local shown
  shown=$(shows "$1")
  grep -qF -- "$2" <<<"$shown" || fail "$3: \"$1\" does not show \"$2\"; it shows:
$shown"
}
choose() {  # choose CHOOSER_TITLE PATH: types the Windows form of PATH and confirms
  local chooser
  chooser=$(wait_window "$1" "the chooser")
  sleep 0.5
  keys_to "$chooser" ctrl+a
  xdotool type --delay 15 "$(winepath -w "$2" 2>/dev/null)"
  xdotool key --clearmodifiers Return
}
windows_path() { winepath -w "$1" 2>/dev/null; }

# A 3 by 2 picture, 24 bits: the bottom row red, red, red; the top row red, red, blue.
photo="$work/Bilder/photo.bmp"
printf '%b' \
  '\x42\x4d\x4e\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00' \
  '\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00' \
  '\x18\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  '\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00' \
  '\x00\x00\xff\x00\x00\xff\xff\x00\x00\x00\x00\x00' >"$photo"
printf 'not a picture\n' >"$work/Bilder/text.bmp"
"$native_zrv" encode -q -o "$work/expected.zrv" "$photo"
"$native_zrv" decode -q -o "$work/expected.bmp" "$work/expected.zrv"

"$wine" "$work/bin/Vorlix.exe" >/dev/null 2>&1 &
app_pid=$!
main=$(wait_window "Convert BMP to ZRV" "start-up")
[ "$(shows "Convert BMP to ZRV")" = "window: enabled
1 Button Close
1000 Button &BMP --> ZRV
-1 Static Program is used to convert arbitrary BMP to ZRV...
1001 Button ZR&V --> BMP" ] || fail "the main dialog's controls, in tab order: $(shows "Convert BMP to ZRV")"

# Centred on the work area of the screen (to a pixel of rounding).
read -r left top right bottom _ work_left work_top work_right work_bottom \
  < <("$wine" "$window_text_exe" --rect "Convert BMP to ZRV" 2>/dev/null | tr -d '\r')
for off in $(( (left - work_left) - (work_right - right) )) $(( (top - work_top) - (work_bottom - bottom) )); do
  [ "${off#-}" -le 1 ] || fail "the main dialog is not centred ($left $top $right $bottom in $work_left $work_top $work_right $work_bottom)"
done

# BMP to ZRV through the chooser: one message, captioned with the program's name.
keys_to "$main" alt+b
choose "Source BMP To ZRV:" "$photo"
wait_window "Vorlix" "the result message" >/dev/null
expect_shown "Vorlix" "$(windows_path "$work/Bilder/photo.zrv") created..." "the result message"
cmp "$work/Bilder/photo.zrv" "$work/expected.zrv" || fail "photo.zrv differs from the Linux zrv's"
keys_to "$(wait_window Vorlix message)" Return
wait_gone "Vorlix" "Enter on the message"

# ZRV to BMP would replace photo.bmp: Escape (Cancel, the default) keeps it, and no
# message follows.
keys_to "$main" alt+v
choose "Source ZRV To BMP:" "$work/Bilder/photo.zrv"
wait_window "Vorlix" "the replace question" >/dev/null
expect_shown "Vorlix" "photo.bmp already exists. Replace it?" "the replace question"
expect_shown "Vorlix" "1 Button &Replace" "the replace question's buttons"
expect_shown "Vorlix" "2 Button Cancel" "the replace question's buttons"
keys_to "$(wait_window Vorlix question)" Escape
wait_gone "Vorlix" "Escape on the replace question"
sleep 1
xdotool search --onlyvisible --name "^Vorlix\$" >/dev/null 2>&1 && fail "a message followed Cancel"
cmp -s "$photo" "$work/expected.bmp" && fail "Cancel replaced photo.bmp"

# Again, and Alt+R replaces it with the Linux zrv's bytes.
keys_to "$main" alt+v
choose "Source ZRV To BMP:" "$work/Bilder/photo.zrv"
question=$(wait_window "Vorlix" "the replace question")
keys_to "$question" alt+r
for _ in $(seq $((step_timeout * 10))); do
  shows "Vorlix" | grep -qF "photo.bmp created..." && break
  sleep 0.2
done
expect_shown "Vorlix" "$(windows_path "$photo") created..." "the message after Replace"
cmp "$photo" "$work/expected.bmp" || fail "photo.bmp differs from the Linux zrv's"
keys_to "$(wait_window Vorlix message)" Return
wait_gone "Vorlix" "Enter on the message"

# A file that is no picture: the output named on the first line, the reason on the
# second, and no output file.
keys_to "$main" alt+b
choose "Source BMP To ZRV:" "$work/Bilder/text.bmp"
wait_window "Vorlix" "the error message" >/dev/null
expect_shown "Vorlix" "ERROR creating $(windows_path "$work/Bilder")\\text.zrv" "the error message"
expect_shown "Vorlix" "not a BMP file" "the error message's reason"
[ ! -e "$work/Bilder/text.zrv" ] || fail "a failed conversion left text.zrv"
keys_to "$(wait_window Vorlix message)" Return
wait_gone "Vorlix" "Enter on the error message"

# F1 with no help page beside the program says where it looked.
keys_to "$main" F1
wait_window "Vorlix" "F1" >/dev/null
expect_shown "Vorlix" "Failed to launch help." "F1"
expect_shown "Vorlix" "The help page Vorlix.html was not found in $(windows_path "$work/bin")." "F1"
keys_to "$(wait_window Vorlix message)" Return
wait_gone "Vorlix" "Enter on the help message"

# The window menu's entry opens the about box; the dialog takes no input meanwhile.
# The menu is given a moment to open; a key that came too early is tried again.
about=""
for attempt in 1 2 3; do
  keys_to "$main" alt+space
  sleep "$attempt"
  xdotool key --clearmodifiers i
  about=$(timeout 5 xdotool search --sync --onlyvisible --name "^Info .*ber Vorlix\$" 2>/dev/null | head -n 1) || true
  [ -n "$about" ] && break
  xdotool key --clearmodifiers Escape
done
[ -n "$about" ] || fail "no about box after Alt+Space, then I"
about_title=$(xdotool getwindowname "$about")
expect_shown "Convert BMP to ZRV" "window: disabled" "the main dialog while the about box is open"
expect_shown "$about_title" "Vorlix Version 1.0" "the about box"
expect_shown "$about_title" "1 Button OK" "the about box"
keys_to "$about" Escape
wait_gone "Info .*ber Vorlix" "Escape in the about box"
expect_shown "Convert BMP to ZRV" "window: enabled" "the main dialog after the about box"

# Escape ends the program, with status 0.
keys_to "$main" Escape
for _ in $(seq $((step_timeout * 10))); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "still running ${step_timeout}s after Escape"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after Escape"

# Files on the command line, to the program under another name: converted in the
# direction their content asks for, one message captioned with that name, then the
# end: status 0, or 1 when a file failed.
cp "$vorlix_exe" "$work/bin/Umwandler.exe"
mkdir -p "$work/line"
cp "$photo" "$work/line/Grüße 猫.bmp"
cp "$work/expected.zrv" "$work/line/back.zrv"
cp "$work/Bilder/text.bmp" "$work/line/text.bmp"
run_line() {  # run_line EXPECTED_STATUS SUMMARY FILE...
  local expected=$1 summary=$2 status=0
  shift 2
  "$wine" "$work/bin/Umwandler.exe" "$@" >/dev/null 2>&1 &
  app_pid=$!
  wait_window "Umwandler" "the message for the command line's files" >/dev/null
  expect_shown "Umwandler" "$summary" "the command line's message"
  keys_to "$(wait_window Umwandler message)" Return
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq "$expected" ] || fail "exit status $status for $*, not $expected"
}
run_line 0 "2 created" "$(windows_path "$work/line/Grüße 猫.bmp")" "$(windows_path "$work/line/back.zrv")"
cmp "$work/line/Grüße 猫.zrv" "$work/expected.zrv" || fail "the command line's ZRV differs"
cmp "$work/line/back.bmp" "$work/expected.bmp" || fail "the command line's BMP differs"
rm "$work/line/back.bmp"
run_line 1 "1 created, 1 failed" "$(windows_path "$work/line/text.bmp")" "$(windows_path "$work/line/back.zrv")"
[ ! -e "$work/line/text.zrv" ] || fail "the failed file left text.zrv"

echo "e2e_win32: dialog, chooser, replace question, error, F1, about box, Escape and command line all passed"

# Steps of the end-to-end tests that drive a program's windows with xdotool, shared by
# the Linux (tests/e2e_app.sh) and Wine (tests/windows/e2e_win32.sh) tests. The script
# that sources this defines step_timeout (seconds) and fail MESSAGE.

# wait_window TITLE WHAT: the id of the visible window whose whole title is TITLE,
# once it is there.
wait_window() {
  local id
  id=$(timeout "$step_timeout" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
  [ -n "$id" ] || fail "no window titled \"$1\" within ${step_timeout}s ($2)"
  echo "$id"
}

# wait_gone TITLE WHAT: waits until no visible window has the title.
wait_gone() {
  for _ in $(seq $((step_timeout * 10))); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window \"$1\" still open after ${step_timeout}s ($2)"
}

# keys_to WINDOW KEY...: the keys, to that window once it has the focus.
keys_to() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || fail "cannot focus window $window"
  xdotool key --clearmodifiers "$@"
}

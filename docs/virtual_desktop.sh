# Sourced by the screenshot scripts: a private virtual display with the xfwm4 window
# manager (without a window manager X draws no frames or title bars), and the cleanup
# that ends everything again.
#
# After sourcing: `work` is a scratch folder; programs started for the shot are added
# to `pids`; start_desktop DISPLAY starts the display and the window manager and
# exports DISPLAY. On exit the programs end first, then the display: the window
# manager ends with it, and its D-Bus session ends with the window manager.

work=$(mktemp -d)
pids=()
xvfb_pid=""
session_pid=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ -n "$session_pid" ]; then
    for _ in $(seq 50); do kill -0 "$session_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$session_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start_desktop() {
  Xvfb "$1" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$1 NO_AT_BRIDGE=1
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  dbus-run-session -- xfwm4 --compositor=off >/dev/null 2>&1 &
  session_pid=$!
  sleep 2
}

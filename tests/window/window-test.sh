#!/usr/bin/env bash
# The real window on a virtual X server of a common laptop size (1366 x 768), against the
# reference service with its demo hotspots: the window opens fitted to the screen, a click
# on a row of the nearby list puts a password on the X clipboard, the map button opens the
# map and Esc comes back, a resize keeps the whole phone screen visible, hiding
# (minimising) the window and bringing it back post the activation events, and closing it
# ends the run cleanly with the user defaults and the window's frame on disk.
# Every wait is a poll with a bounded overall time; exit 77 (skipped) when a tool is missing.
set -euo pipefail
build=${1:?usage: window-test.sh BUILD_DIR}
for tool in xvfb-run xauth xdotool xclip xwd python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
app=$build/shell/lingdu-wifi
service=$build/server/lingdu-service
for program in "$app" "$service"; do
  if [ ! -x "$program" ]; then
    echo "SKIP: $program is not built"
    exit 77
  fi
done
if [ -z "${LINGDU_WINDOW_TEST_DISPLAY:-}" ]; then
  export LINGDU_WINDOW_TEST_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" bash "$0" "$@"
fi

work=$(mktemp -d)
service_pid= app_pid=
cleanup() {
  for pid in $app_pid $service_pid; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- lingdu-wifi's standard error:"
  cat "$work/app.err" 2>/dev/null || true
  exit 1
}
# until_true SECONDS COMMAND...: polls COMMAND until it succeeds or the time is up.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

"$service" --listen 127.0.0.1 --port 0 --db "$work/hotspots.db" --seed-demo >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
until_true 120 grep -q '^port ' "$work/service.out" || fail "the service did not start"
port=$(sed -n 's/^port //p' "$work/service.out" | head -1)

# System X libraries keep some allocations until exit; the leak check is not this test's.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
"$app" --log-events --service-url "http://127.0.0.1:$port/intf.php" --web-host "127.0.0.1:$port" \
  --probe-host 127.0.0.1 --data-dir "$work/data" 2>"$work/app.err" &
app_pid=$!

window_id() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | tail -1; }
has_window() { [ -n "$(window_id)" ]; }
until_true 120 has_window || fail "no window appeared"
wid=$(window_id)
echo "window $wid opened; VmRSS $(grep VmRSS /proc/$app_pid/status | tr -s ' ' | cut -d' ' -f2-)"

# The whole window is on the screen, at one pixel per point on this display (320 wide).
fits() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$WIDTH" -eq 320 ] && [ "$HEIGHT" -ge 500 ] && [ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 768 ] &&
    [ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1366 ]
}
until_true 30 fits || fail "the window does not fit the screen: $(xdotool getwindowgeometry "$wid")"
echo "window fits: $(xdotool getwindowgeometry "$wid" | tail -2 | tr -s ' ' | tr '\n' ' ')"

# share X0 Y0 X1 Y1 RRGGBB: the share (in %) of the window's pixels on a grid of every 4th
# pixel in the box that have the colour; pixel X,Y: one pixel's colour.
look() {
  xwd -silent -id "$wid" >"$work/shot.xwd" 2>/dev/null || return 1
  python3 - "$work/shot.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, order, bpp, bpl, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
start = size + 12 * ncolors
def at(x, y):
    o = start + y * bpl + x * (bpp // 8)
    return int.from_bytes(data[o:o + 4], 'big' if order else 'little') & 0xffffff
if sys.argv[2] == 'share':
    x0, y0, x1, y1 = (min(int(v), lim - 1) for v, lim in zip(sys.argv[3:7], (width, height, width, height)))
    want = int(sys.argv[7], 16)
    points = [(x, y) for x in range(x0, x1, 4) for y in range(y0, y1, 4)]
    print(100 * sum(at(x, y) == want for x, y in points) // max(1, len(points)))
else:
    x, y = map(int, sys.argv[3].split(','))
    print('%06x' % at(x, y))
PY
}
ground=ece8e0 # the map's ground where no tile is drawn

# The first row of the list, once the service's hotspots are there (window points at scale 1).
printf 'nothing copied yet' | xclip -selection clipboard -i
copied() {
  local text
  text=$(timeout 10 xclip -selection clipboard -o 2>/dev/null || true)
  [ -n "$text" ] && [ "$text" != 'nothing copied yet' ]
}
click_row_and_look() {
  xdotool mousemove --window "$wid" 160 "${LINGDU_WINDOW_TEST_ROW_Y:-240}" click 1
  until_true 2 copied
}
until_true 120 click_row_and_look || fail "no password reached the X clipboard"
echo "copied to the clipboard: $(xclip -selection clipboard -o | sed 's/./*/g')"
# Keys go to the focused window (there is no window manager to focus it on a click).
press() {
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key "$1"
}
# Esc cancels the alert the copy opened; then the map button at the bar's right.
press Escape
on_map() { [ "$(look share 0 100 320 500 "$ground")" -ge 30 ]; }
on_list() { [ "$(look share 0 100 320 500 "$ground")" -le 2 ]; }
open_map() {
  xdotool mousemove --window "$wid" 275 41 click 1
  until_true 3 on_map
}
until_true 30 open_map || fail "the map button did not open the map"
echo "the map button opened the map"
esc_back() {
  press Escape
  until_true 3 on_list
}
until_true 20 esc_back || fail "Esc did not come back from the map"
echo "Esc came back to the list"

# Smaller than the phone: the whole screen scales down into it, centred on a margin.
xdotool windowsize "$wid" 700 500
resized() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$WIDTH" -eq 700 ] && [ "$HEIGHT" -eq 500 ] &&
    # the margin left and right in the bar's colour, the list's last row at the very bottom
    [ "$(look pixel 100,490)" = 262a34 ] && [ "$(look pixel 600,10)" = 262a34 ] &&
    [ "$(look pixel 350,496)" != 262a34 ] && [ "$(look pixel 350,496)" != 000000 ]
}
until_true 30 resized || fail "after a resize the screen is not all visible: $(look pixel 100,490) $(look pixel 350,496)"
echo "resized to 700 x 500: the whole screen shows, scaled"

# seen NAME: the event was logged after line $mark of the application's standard error.
seen() { tail -n +$((mark + 1)) "$work/app.err" | grep -q "lingdu-wifi: event UIApplication$1Notification"; }

mark=$(wc -l <"$work/app.err")
xdotool windowminimize "$wid" || true
if ! until_true 10 seen DidEnterBackground; then
  # Without a window manager nothing iconifies a window: hide it instead.
  echo "no window manager iconified the window; unmapping it instead"
  xdotool windowunmap "$wid"
  until_true 60 seen DidEnterBackground || fail "hiding the window did not send the application to the background"
fi
seen WillResignActive || fail "the application went to the background without resigning active"

mark=$(wc -l <"$work/app.err")
xdotool windowmap "$wid"
restore_focus() {
  xdotool windowactivate "$wid" 2>/dev/null || xdotool windowfocus "$wid" 2>/dev/null || true
  until_true 2 seen DidBecomeActive
}
until_true 60 restore_focus || fail "restoring and focusing the window did not make the application active"
seen WillEnterForeground || fail "the application became active without entering the foreground"
order=$(tail -n +$((mark + 1)) "$work/app.err" | grep -o 'WillEnterForeground\|DidBecomeActive' | head -2 | tr '\n' ' ')
[ "$order" = "WillEnterForeground DidBecomeActive " ] || fail "events out of order: $order"

# SDL turns the termination signal into the same quit event as the window's close button.
kill -TERM "$app_pid"
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
until_true 60 ended || fail "lingdu-wifi did not end after being closed"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "lingdu-wifi ended with status $status"
mark=0
seen WillTerminate || fail "closing did not tell the application it terminates"
grep -q '"LDfw_usedkey"' "$work/data/defaults.json" 2>/dev/null || fail "the user defaults were not on disk after closing"
grep -q '"height":500' "$work/data/window.json" 2>/dev/null || fail "the window's frame was not remembered"
echo "PASS: window fitted, password copied, map opened and left with Esc, resized whole, background and activation seen, closed cleanly"

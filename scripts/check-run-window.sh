#!/usr/bin/env bash
# Starts run.sh on the X display DISPLAY names, as a user would: on its
# sample, and on two tracks of a user's. Each time it waits for the window,
# closes it as a window manager would (WM_DELETE_WINDOW) and checks that
# run.sh ended well; on the sample, that it removed its copy and that the
# window carries its icon at every size; on the two tracks, that both reach
# the one window's program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ -n "${DISPLAY:-}" ] || { echo "check-run-window.sh: DISPLAY names no X server" >&2; exit 2; }
out="$(mktemp)"
tracks="$(mktemp -d)"
run=
finish() {
  # A process group of its own: run.sh and the window it started.
  [ -z "$run" ] || kill -- "-$run" 2>/dev/null || true
  rm -rf "$out" "$tracks"
}
trap finish EXIT
fail() {
  echo "FAIL  $1; run.sh said:"
  cat "$out"
  exit 1
}

window=
start_run() {  # start_run [TRACK...]: run.sh on them, and its window
  setsid bash "$root/scripts/run.sh" "$@" >"$out" 2>&1 </dev/null &
  run=$!
  # A first start after a build may take a while under load.
  window=
  for _ in $(seq 1200); do
    window="$(xdotool search --name '^KESP ver ' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || fail "run.sh opened no window"
}

# Closes the window as a window manager does when its close button is
# clicked, and waits for run.sh to end well.
close_window() {
  python3 - "$window" <<'EOF'
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = int(sys.argv[1])
event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not x11.XSendEvent(display, event.message.window, 0, 0, ctypes.byref(event)):
    sys.exit("cannot send the close")
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay(display)
EOF

  for _ in $(seq 300); do
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$run" 2>/dev/null && fail "the window did not close"
  status=0
  wait "$run" || status=$?
  run=
  [ "$status" -eq 0 ] || fail "run.sh ended with $status"
}

start_run
copy="$(sed -n 's/^Opening a fresh copy of the sample track .*: //p' "$out")"
[ -n "$copy" ] && [ -f "$copy" ] || fail "the sample's copy is not there while the window is open"
# The window's icon, from the program's resources: the build tree has no
# icon theme of its own. xprop lists each size of _NET_WM_ICON.
icons="$(xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -ao 'Icon ([0-9]* x [0-9]*)' | sort -V | tr '\n' ' ' || true)"
[ "$icons" = "Icon (16 x 16) Icon (20 x 20) Icon (24 x 24) Icon (32 x 32) Icon (40 x 40) Icon (48 x 48) Icon (64 x 64) Icon (256 x 256) " ] ||
  fail "the window's _NET_WM_ICON holds ${icons:-no icon}"
close_window
[ ! -e "$(dirname "$copy")" ] || fail "run.sh left its copy of the sample, $copy"
echo "ok    run.sh opened its window on a copy of the sample, with its icon at every size, ended well when it was closed and removed the copy"

# Two tracks, one named with a space: both reach the program that shows the
# window, as it was started.
cp "$root/samples/sample.trk" "$tracks/first flight.trk"
cp "$root/samples/sample.trk" "$tracks/second.trk"
start_run "$tracks/first flight.trk" "$tracks/second.trk"
pid="$(xdotool getwindowpid "$window")"
arguments="$(tr '\0' '\n' < "/proc/$pid/cmdline" | tail -n +2)"
[ "$arguments" = "$(printf '%s\n' "$tracks/first flight.trk" "$tracks/second.trk")" ] ||
  fail "the window's program was given: $arguments"
close_window
echo "ok    run.sh on two tracks opened one window on both, and ended well when it was closed"

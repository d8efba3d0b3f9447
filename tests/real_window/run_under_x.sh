#!/usr/bin/env bash
# Runs a program on an X server of its own: Xvfb at 1920 x 1080 with the openbox window
# manager, both started once and stopped when the program ends.
#   run_under_x.sh PROGRAM [ARGUMENTS...]
set -euo pipefail

folder=$(mktemp -d)
xvfb=
wm=
finish() {
  [[ -n "$wm" ]] && kill "$wm" 2>/dev/null || true
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$folder"
}
trap finish EXIT

# Xvfb picks a free display and writes its number once it is ready. It listens on the abstract
# socket alone, which a name claims whole: a socket file could be removed by another server
# that tries the same number while it looks for a free one.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -nolisten unix -noreset 3> "$folder/display" \
  2> "$folder/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [[ -s "$folder/display" ]] && break
  sleep 0.05
done
if [[ ! -s "$folder/display" ]]; then
  echo "run_under_x.sh: Xvfb did not start" >&2
  cat "$folder/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$folder/display")"

openbox --sm-disable > "$folder/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it names itself on the root window. The answer is read whole
# before it is matched: a grep -q leaving early could fail the pipeline (SIGPIPE, pipefail).
wm_named() {
  local answer
  answer=$(xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null) || return 1
  [[ "$answer" == *"window id"* ]]
}
for _ in $(seq 200); do
  wm_named && break
  sleep 0.05
done
if ! wm_named; then
  echo "run_under_x.sh: the window manager did not start" >&2
  cat "$folder/openbox.log" >&2
  exit 1
fi

"$@"

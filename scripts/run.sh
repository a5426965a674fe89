#!/usr/bin/env bash
# Installs what is needed, builds Pelkora (Release) and starts it with the fake cloud.
# Arguments are passed on to the program. Without a display the program runs under
# Xvfb: a screenshot of the screen is saved a few seconds after start-up, and the
# program is stopped, since nobody could use it there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$repo/scripts/setup.sh"
# scripts/test.sh builds and runs the tests in this tree too; the option is left
# as the tree has it (switching it would only make the two scripts regenerate
# the build files in turn), and only the program is built here.
configure_and_build "$repo/build/release" -DCMAKE_BUILD_TYPE=Release -- pelkora
program="$repo/build/release/src/pelkora"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" --fake-cloud "$@"
fi

shot="$repo/build/screenshot.png"
rm -f "$shot"
echo "No display: running under Xvfb; a screenshot of the screen goes to $shot"
status=0
SHOT="$shot" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$0" --fake-cloud "$@" &
  pid=$!
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    exit $?
  fi
  import -window root "$SHOT" >/dev/null 2>&1 || echo "Could not take the screenshot" >&2
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' "$program" "$@" || status=$?
[ -f "$shot" ] && echo "Screenshot after start-up: $shot"
exit $status

#!/usr/bin/env bash
# Installs what is needed, builds Pelkora (Release) and starts it with the fake cloud.
# Arguments are passed on to the program. Without a display the program runs under
# Xvfb and a screenshot of the screen is saved a few seconds after start-up.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$repo/scripts/setup.sh"
configure_and_build "$repo/build/release" -DCMAKE_BUILD_TYPE=Release -DPELKORA_BUILD_TESTS=OFF -- pelkora
program="$repo/build/release/src/pelkora"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" --fake-cloud "$@"
fi

shot="$repo/build/screenshot.png"
echo "No display: running under Xvfb; the screenshot will be saved to $shot"
rm -f "$shot"
export SHOT="$shot" PROGRAM="$program"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$PROGRAM" --fake-cloud "$@" &
  pid=$!
  sleep 5
  import -window root "$SHOT" || true
  if kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
  else
    wait "$pid"
  fi
' bash "$@"
status=$?
[ -f "$shot" ] && echo "Screenshot after start-up: $shot"
exit $status

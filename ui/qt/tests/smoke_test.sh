#!/bin/sh
# Runs x11_smoke on a private X server; skipped (77) where there is none.
#   smoke_test.sh X11_SMOKE PROGRAM WIDTH HEIGHT
for tool in xvfb-run xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: skipped"
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"

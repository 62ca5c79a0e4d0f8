#!/bin/sh
# Without a display the window's program says in one line what is wrong and
# what to do, with status 1 and nothing on standard output, for no DISPLAY
# at all and for a DISPLAY that nothing listens on.
#   no_display_test.sh PROGRAM
program=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0

# A display number with no server behind it.
n=4711
while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done

check() {  # check NAME EXPECTED-REASON ENV...
  name=$1 reason=$2
  shift 2
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 60 "$program" >"$dir/out" 2>"$dir/err"
  status=$?
  lines=$(wc -l <"$dir/err")
  if [ "$status" -ne 1 ] || [ -s "$dir/out" ] || [ "$lines" -ne 1 ] ||
    ! grep -qF "($reason): run it in a desktop session, or under xvfb-run (xvfb-run -a $program)" "$dir/err"; then
    echo "FAIL $name: status $status, $lines line(s) on standard error:"
    cat "$dir/err" "$dir/out"
    failed=1
  else
    echo "ok   $name: $(cat "$dir/err")"
  fi
}

check "no DISPLAY" "DISPLAY is not set" -u DISPLAY
check "DISPLAY=:$n, no server" "cannot connect to DISPLAY=:$n" DISPLAY=":$n"
exit $failed

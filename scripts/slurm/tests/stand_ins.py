"""hailstone-cli as a failing machine would run it, each a wrapper around
the real one: a disk that fills, a task that fails, a node that is slow to
write, a node that under-reports."""

import os
import shlex


def script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def full(path, cli):
    """Stops after half its line, as on a full disk."""
    return script(path, '#!/usr/bin/env bash\nline=$(%s "$@") || exit\n'
                  'printf "%%s" "${line:0:30}"\necho "full-cli: No space left on device" >&2\n'
                  'exit 1\n' % shlex.quote(cli))


def flaky(path, cli, flag):
    """Fails part 1 of 4 while flag exists."""
    return script(path, """#!/usr/bin/env bash
if [ -e %s ]; then
  for arg; do [ "$arg" = 1/4 ] && { echo "flaky-cli: failing on purpose" >&2; exit 1; }; done
fi
exec %s "$@"
""" % (shlex.quote(flag), shlex.quote(cli)))


def slow(path, cli):
    """Writes half its line, waits 3 s, then the rest."""
    return script(path, """#!/usr/bin/env bash
case " $* " in
  *" --check "*) exec %s "$@" ;;
  *" --shard "*)
    line=$(%s "$@") || exit
    printf '%%s' "${line:0:30}"
    sleep 3
    printf '%%s\\n' "${line:30}" ;;
  *) exec %s "$@" ;;
esac
""" % ((shlex.quote(cli),) * 3))


def wrong(path, cli, log):
    """On c1 only, claims the last N of its part, with its true cycle length
    and a valid check, in place of the part's answer; logs which parts."""
    return script(path, """#!/usr/bin/env bash
[ "${SLURMD_NODENAME-}" = c1 ] && [[ " $* " == *" --shard "* ]] || exec %(cli)s "$@"
line=$(%(cli)s "$@") || exit
python3 - "$line" %(cli)s %(log)s <<'PY'
import subprocess, sys, zlib
line, cli, log = sys.argv[1:]
words = line.split(" ")
if words[7] == "largest":
    last = words[6].split("..")[1]
    length = subprocess.run([cli, "--length", last], capture_output=True, text=True).stdout.split()[1]
    if (length, last) != (words[8], words[10]):
        words[8], words[10] = length, last
        body = " ".join(words[:-2])
        line = "%%s check %%08x" %% (body, zlib.crc32(body.encode()))
        with open(log, "a") as f:
            f.write(words[5].split("/")[0] + "\\n")
print(line)
PY
""" % {"cli": shlex.quote(cli), "log": shlex.quote(log)})

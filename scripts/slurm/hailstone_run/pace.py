"""How long a run has left, from how long its finished parts took."""

import glob
import os
import re

_DONE = re.compile(r"hailstone: part \d+/\d+ done in (\d+) s")


def duration(seconds):
    """Rounded to what a person reads: "45 s", "12 min", "3 h 5 min", "2 d 4 h"."""
    if seconds < 120:
        return "%d s" % seconds
    minutes = (seconds + 30) // 60
    if seconds < 7200:
        return "%d min" % minutes
    if seconds < 172800:
        return "%d h %d min" % divmod(minutes, 60)
    return "%d d %d h" % divmod((seconds + 1800) // 3600, 24)


def part_times(directory):
    """Seconds each finished task took, as its log says."""
    times = []
    for log in sorted(glob.glob(os.path.join(glob.escape(directory), "search-*.log"))):
        try:
            with open(log, encoding="utf-8", errors="replace") as f:
                times += [int(m.group(1)) for m in map(_DONE.fullmatch, f.read().splitlines()) if m]
        except OSError:
            continue
    return times


def time_left(times, left, at_once):
    """The estimate line for `left` parts, `at_once` running together, or None
    while no part has finished."""
    if not times:
        return None
    spent, timed = sum(times), len(times)
    at_once = max(at_once, 1)
    eta = -(-spent * left // (timed * at_once))
    each = (spent + timed // 2) // timed
    return "about %s left (%d parts took %s each on average, %d at a time)" % (
        duration(eta), timed, duration(each), at_once)

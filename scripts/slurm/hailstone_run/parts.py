"""Sets of part numbers, kept as ranges: a run may have millions of parts,
and "0-3999999" must cost no more memory than "3,7-9"."""

import bisect
import re


class PartSet:
    """Sorted, disjoint, inclusive ranges of part numbers."""

    def __init__(self, ranges=()):
        self._firsts = []
        self._lasts = []
        for first, last in ranges:
            self._add(first, last)

    def _add(self, first, last):
        if self._lasts and first <= self._lasts[-1] + 1:
            if first < self._firsts[-1]:
                raise ValueError("parts out of order")
            self._lasts[-1] = max(self._lasts[-1], last)
        else:
            self._firsts.append(first)
            self._lasts.append(last)

    @classmethod
    def of(cls, parts):
        """From part numbers in ascending order (an iterable, not a list)."""
        result = cls()
        for k in parts:
            result._add(k, k)
        return result

    @classmethod
    def parse(cls, text):
        """From "3,7-9" (as run.txt and sbatch --array write them); '' is none."""
        result = cls()
        text = text.strip()
        if not text:
            return result
        for item in text.split(","):
            match = re.fullmatch(r"(\d+)(?:-(\d+))?", item)
            if not match:
                raise ValueError("not a list of parts: %r" % text)
            first = int(match.group(1))
            last = int(match.group(2) or first)
            if last < first:
                raise ValueError("not a list of parts: %r" % text)
            result._add(first, last)
        return result

    def __contains__(self, k):
        i = bisect.bisect_right(self._firsts, k) - 1
        return i >= 0 and k <= self._lasts[i]

    def __iter__(self):
        for first, last in zip(self._firsts, self._lasts):
            yield from range(first, last + 1)

    def __len__(self):
        return sum(last - first + 1 for first, last in zip(self._firsts, self._lasts))

    def __bool__(self):
        return bool(self._firsts)

    def __eq__(self, other):
        return isinstance(other, PartSet) and (self._firsts, self._lasts) == (
            other._firsts,
            other._lasts,
        )

    def text(self, sep=","):
        """"3,7-9", or with sep ", " "3, 7-9" for people."""
        return sep.join(
            str(first) if first == last else "%d-%d" % (first, last)
            for first, last in zip(self._firsts, self._lasts)
        )

    def __repr__(self):
        return "PartSet(%r)" % self.text()


def plural(parts):
    """"part 3" or "parts 3, 7-9"."""
    return ("part " if len(parts) == 1 else "parts ") + parts.text(", ")

"""run.txt: what a run is, one "key value" a line. Read and written here
alone; the first lines say which run it is, the rest how it is run."""

import os
import re

from .parts import PartSet

NAME = "run.txt"
DEFAULT_STEP_LIMIT = "1000000"


class BadManifest(Exception):
    pass


class Manifest:
    def __init__(self, mode, low, high, shards, share="", twice=None, limit="",
                 cli="", version="", scripts="", options=()):
        self.mode = mode
        self.low = low
        self.high = high
        self.shards = shards
        self.share = share  # the percentage run twice, '' for none
        self.twice = twice if twice is not None else PartSet()
        self.limit = limit  # '' for the default step limit
        self.cli = cli
        self.version = version
        self.scripts = scripts
        self.options = list(options)  # sbatch options of the search jobs

    @property
    def search(self):
        return "%s %s %s" % (self.mode, self.low, self.high)

    def identity(self):
        """What must match for a later submit to be a resume of this run."""
        return (self.search, self.shards, self.share or "0", self.limit or "default")

    def describe(self):
        text = "%s in %d parts" % (self.search, self.shards)
        if self.share:
            text += ", %s%% twice" % self.share
        if self.limit:
            text += ", a step limit of %s" % self.limit
        return text

    def copies(self, k):
        """The file names part k must have."""
        names = ["shard-%d.txt" % k]
        if k in self.twice:
            names.append("shard-%d.copy.txt" % k)
        return names

    def text(self):
        lines = [
            "hailstone-run 1",
            "search " + self.search,
            "shards %d" % self.shards,
            "share " + self.share,
            "twice " + self.twice.text(),
        ]
        if self.limit:
            lines.append("limit " + self.limit)
        lines += ["cli " + self.cli, "version " + self.version, "scripts " + self.scripts]
        lines += ["option " + option for option in self.options]
        return "".join(line + "\n" for line in lines)

    def write(self, directory):
        """Whole or not at all: written aside, then renamed over the old one."""
        path = os.path.join(directory, NAME)
        with open(path + ".part", "w", encoding="utf-8") as f:
            f.write(self.text())
            f.flush()
            os.fsync(f.fileno())
        os.replace(path + ".part", path)

    @classmethod
    def parse(cls, text, where):
        values, options = {}, []
        for line in text.splitlines():
            key, _, value = line.partition(" ")
            if key == "option":
                options.append(value)
            else:
                values.setdefault(key, value)
        try:
            if values.get("hailstone-run") != "1":
                raise ValueError
            mode, low, high = values["search"].split(" ")
            if not re.fullmatch(r"[1-9][0-9]{0,8}", values["shards"]):
                raise ValueError
            twice = PartSet.parse(values.get("twice", ""))
        except (KeyError, ValueError):
            raise BadManifest("%s is not a run manifest this submit can read" % where) from None
        return cls(mode, low, high, int(values["shards"]), share=values.get("share", ""),
                   twice=twice, limit=values.get("limit", ""), cli=values.get("cli", ""),
                   version=values.get("version", ""), scripts=values.get("scripts", ""),
                   options=options)

    @classmethod
    def read(cls, directory):
        """The run in directory, or None where it holds no run.txt."""
        path = os.path.join(directory, NAME)
        try:
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()
        except FileNotFoundError:
            return None
        return cls.parse(text, path)

import os
import tempfile
import unittest

from hailstone_run.manifest import BadManifest, Manifest
from hailstone_run.parts import PartSet

# As runs already on disk hold it.
WRITTEN = """hailstone-run 1
search verify 1 100000
shards 3
share 50
twice 0,2
limit 100
cli /opt/hailstone/bin/hailstone-cli
version hailstone-cli 1.4.0
scripts /opt/hailstone/scripts/slurm
option --partition=long
option --comment=two words
"""


class ManifestTest(unittest.TestCase):
    def test_reads_and_writes_the_same_text(self):
        run = Manifest.parse(WRITTEN, "run.txt")
        self.assertEqual((run.mode, run.low, run.high, run.shards), ("verify", "1", "100000", 3))
        self.assertEqual(run.twice, PartSet.parse("0,2"))
        self.assertEqual(run.options, ["--partition=long", "--comment=two words"])
        self.assertEqual(run.copies(1), ["shard-1.txt"])
        self.assertEqual(run.copies(2), ["shard-2.txt", "shard-2.copy.txt"])
        self.assertEqual(run.text(), WRITTEN)
        with tempfile.TemporaryDirectory() as directory:
            run.write(directory)
            self.assertEqual(os.listdir(directory), ["run.txt"])
            self.assertEqual(Manifest.read(directory).text(), WRITTEN)
            os.unlink(os.path.join(directory, "run.txt"))
            self.assertIsNone(Manifest.read(directory))

    def test_a_run_without_share_or_limit(self):
        run = Manifest("wide", "1", "3000000", 8, cli="hailstone-cli", version="v", scripts="/s")
        text = run.text()
        self.assertIn("share \ntwice \n", text)
        self.assertNotIn("limit", text)
        again = Manifest.parse(text, "run.txt")
        self.assertEqual((again.share, again.limit, again.options), ("", "", []))
        self.assertFalse(again.twice)
        self.assertEqual(again.describe(), "wide 1 3000000 in 8 parts")

    def test_identity_names_the_search_its_parts_share_and_limit(self):
        base = Manifest.parse(WRITTEN, "run.txt")
        self.assertEqual(base.describe(), "verify 1 100000 in 3 parts, 50% twice, a step limit of 100")
        for change in [("low", "2"), ("shards", 4), ("share", ""), ("limit", ""), ("limit", "200")]:
            other = Manifest.parse(WRITTEN, "run.txt")
            setattr(other, *change)
            with self.subTest(change=change):
                self.assertNotEqual(base.identity(), other.identity())
        same = Manifest.parse(WRITTEN, "run.txt")
        same.cli, same.options, same.twice = "other-cli", [], PartSet()
        self.assertEqual(base.identity(), same.identity())

    def test_what_is_not_a_manifest(self):
        for text in ["", "hailstone-run 2\nsearch wide 1 2\nshards 1\n",
                     "hailstone-run 1\nshards 1\n", "hailstone-run 1\nsearch wide 1\nshards 1\n",
                     "hailstone-run 1\nsearch wide 1 2\nshards 0\n",
                     "hailstone-run 1\nsearch wide 1 2\nshards x\n",
                     "hailstone-run 1\nsearch wide 1 2\nshards 2\ntwice 1-x\n"]:
            with self.subTest(text=text), self.assertRaisesRegex(BadManifest, "not a run manifest"):
                Manifest.parse(text, "DIR/run.txt")


if __name__ == "__main__":
    unittest.main()

import os
import tempfile
import unittest

from .cluster import missing_requirements

ROOT = "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"


class RequirementsTest(unittest.TestCase):
    """What the cluster test names before it starts anything."""

    def test_each_lack_is_named(self):
        with tempfile.TemporaryDirectory() as cgroup:
            mounted = "35 22 0:30 / %s rw shared:9 - cgroup2 cgroup2 rw\n" % cgroup.replace(" ", "\\040")
            everything = lambda name: "/usr/bin/" + name  # noqa: E731
            for mountinfo, cgroup_path, which, named in [
                (ROOT + mounted, cgroup, everything, None),
                (mounted, cgroup, everything, "/ as a mount point"),
                (ROOT, cgroup, everything, "a cgroup file system at " + cgroup),
                (ROOT + mounted.replace("cgroup2 cgroup2", "tmpfs tmpfs"), cgroup, everything,
                 "a cgroup file system"),
                (ROOT + mounted.replace(" %s " % cgroup, " %s/memory " % cgroup).replace(
                    "cgroup2 cgroup2", "cgroup cgroup"), cgroup, everything, None),
                (ROOT + mounted, os.path.join(cgroup, "absent"), everything, "a cgroup file system"),
                (ROOT + mounted, cgroup, lambda name: None if name in ("munged", "ip") else name,
                 "the commands ip, munged (scripts/setup slurm installs them)"),
            ]:
                with self.subTest(named=named):
                    missing = missing_requirements(mountinfo, cgroup_path, which)
                    if named is None:
                        self.assertEqual(missing, [])
                    else:
                        self.assertEqual(len(missing), 1, missing)
                        self.assertIn(named, missing[0])


if __name__ == "__main__":
    unittest.main()

import os
import tempfile
import unittest

from hailstone_run import pace


class TimeLeftTest(unittest.TestCase):
    def test_durations_as_people_read_them(self):
        for seconds, text in [
            (0, "0 s"), (119, "119 s"), (120, "2 min"), (149, "2 min"), (150, "3 min"),
            (7199, "120 min"), (7200, "2 h 0 min"), (7229, "2 h 0 min"), (7230, "2 h 1 min"),
            # Rounded as a whole: never "3 h 60 min" or "2 d 24 h".
            (14399, "4 h 0 min"), (172799, "48 h 0 min"), (172800, "2 d 0 h"),
            (259199, "3 d 0 h"), (262800, "3 d 1 h"),
        ]:
            with self.subTest(seconds=seconds):
                self.assertEqual(pace.duration(seconds), text)

    def test_estimate_from_finished_parts(self):
        self.assertIsNone(pace.time_left([], 5, 2))
        # 3 parts took 60 s in all: 7 left, 2 at a time: 7 * 20 / 2 = 70 s.
        self.assertEqual(pace.time_left([10, 20, 30], 7, 2),
                         "about 70 s left (3 parts took 20 s each on average, 2 at a time)")
        # Rounded up, and none running counts as one at a time.
        self.assertEqual(pace.time_left([10, 11], 1, 0),
                         "about 11 s left (2 parts took 11 s each on average, 1 at a time)")

    def test_part_times_from_the_task_logs(self):
        with tempfile.TemporaryDirectory() as directory:
            logs = {
                "search-7_0.log": "hailstone: part 0/4 on c1\nhailstone: part 0/4 done in 12 s\n",
                "search-7_1.log": "hailstone: part 1/4 on c2\nslurmstepd: error: *** CANCELLED\n",
                "search-8_[2].log": "hailstone: part 2/4 done in 30 s\n",
                "merge-9.log": "hailstone: part 3/4 done in 99 s\n",
            }
            for name, text in logs.items():
                with open(os.path.join(directory, name), "w") as f:
                    f.write(text)
            self.assertEqual(sorted(pace.part_times(directory)), [12, 30])


if __name__ == "__main__":
    unittest.main()

import unittest

from hailstone_run.parts import PartSet, plural


class CompactionTest(unittest.TestCase):
    def test_parts_written_as_short_as_they_allow(self):
        for parts, text, spaced in [
            ([], "", ""),
            ([0], "0", "0"),
            ([3, 4], "3-4", "3-4"),
            ([3, 7, 8, 9], "3,7-9", "3, 7-9"),
            ([0, 2, 4, 5, 6, 10], "0,2,4-6,10", "0, 2, 4-6, 10"),
        ]:
            with self.subTest(parts=parts):
                compact = PartSet.of(parts)
                self.assertEqual(compact.text(), text)
                self.assertEqual(compact.text(", "), spaced)
                self.assertEqual(list(PartSet.parse(text)), parts)
                self.assertEqual(len(compact), len(parts))

    def test_membership_between_and_inside_ranges(self):
        parts = PartSet.parse("3,7-9,20")
        self.assertEqual([k for k in range(25) if k in parts], [3, 7, 8, 9, 20])

    def test_millions_of_parts_stay_one_range(self):
        parts = PartSet.of(range(4000000))
        self.assertEqual(parts.text(), "0-3999999")
        self.assertIn(3999999, parts)
        self.assertNotIn(4000000, parts)
        self.assertEqual(len(PartSet.parse("0-99999999")), 100000000)

    def test_not_a_list_of_parts(self):
        for text in ["a", "3-1", "1,,2", "-1", "1-", "1 2", "5,3"]:
            with self.subTest(text=text), self.assertRaises(ValueError):
                PartSet.parse(text)

    def test_plural(self):
        self.assertEqual(plural(PartSet.of([1])), "part 1")
        self.assertEqual(plural(PartSet.of([1, 2, 5])), "parts 1-2, 5")


if __name__ == "__main__":
    unittest.main()

"""The soak's growth figure: slopes and whether they stand out of the noise."""

import math
import random
import unittest

from growth import growth_per_hour


def line(per_hour, noise=0.0, samples=60, every=10, seed=3):
    rng = random.Random(seed)
    return [(i * every, 100 + per_hour * i * every / 3600 + rng.gauss(0, noise))
            for i in range(samples)]


class GrowthTest(unittest.TestCase):
    def test_a_clean_line_is_its_slope_with_no_doubt(self):
        growth = growth_per_hour(line(12.0))
        self.assertAlmostEqual(growth.per_hour, 12.0, places=6)
        self.assertAlmostEqual(growth.half_width, 0.0, places=6)
        self.assertFalse(growth.within_noise)

    def test_noise_around_a_flat_line_is_within_noise(self):
        for seed in range(20):
            with self.subTest(seed=seed):
                self.assertTrue(growth_per_hour(line(0.0, noise=2.0, seed=seed)).within_noise)

    def test_growth_well_above_the_noise_stands_out_and_is_covered(self):
        growth = growth_per_hour(line(30.0, noise=1.0))
        self.assertFalse(growth.within_noise)
        self.assertLess(abs(growth.per_hour - 30.0), growth.half_width)

    def test_correlated_noise_widens_the_interval(self):
        # A slow swing (caches filling and emptying) moves neighbours
        # together; it must not pass for growth.
        swing = [(t, 100 + 5 * math.sin(t / 120)) for t, _ in line(0.0)]
        drift = [(t, v + 2 * t / 3600) for t, v in swing]
        growth = growth_per_hour(drift)
        self.assertTrue(growth.within_noise, growth)

    def test_too_few_points_say_nothing(self):
        for points in ([], [(0, 1.0)], [(0, 1.0), (10, 2.0)], [(5, 1.0)] * 4):
            with self.subTest(points=points):
                self.assertEqual(growth_per_hour(points).half_width, math.inf)


if __name__ == "__main__":
    unittest.main()

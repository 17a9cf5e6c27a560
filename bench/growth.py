"""Growth of a sampled figure: the least-squares slope of (seconds, value)
points per hour, with a 95 % confidence interval.

Memory samples taken every few seconds are not independent: a cache that
fills over a minute lifts several neighbours together. The interval is
therefore widened by the residuals' lag-one correlation (the usual
effective-sample-size correction), so that a slope from correlated noise is
not reported as a sure growth."""

import math
from dataclasses import dataclass

# Student's t for a two-sided 95 % interval, by degrees of freedom; between
# two rows the smaller row is taken, which widens the interval slightly.
T_975 = ((1, 12.706), (2, 4.303), (3, 3.182), (4, 2.776), (5, 2.571), (6, 2.447),
         (7, 2.365), (8, 2.306), (9, 2.262), (10, 2.228), (12, 2.179), (15, 2.131),
         (20, 2.086), (30, 2.042), (60, 2.000), (120, 1.980))


@dataclass(frozen=True)
class Growth:
    per_hour: float
    half_width: float  # of the 95 % interval, per hour; inf when it cannot be told

    @property
    def within_noise(self):
        return abs(self.per_hour) <= self.half_width


def t_975(degrees):
    value = math.inf
    for row, t in T_975:
        if row <= degrees:
            value = t
    return value


def growth_per_hour(points):
    """The slope of `points` per hour and the half width of its 95 %
    interval. Fewer than three points, or no spread in time, cannot say
    anything: the interval is then infinite."""
    n = len(points)
    if n < 3:
        return Growth(0.0, math.inf)
    mean_t = sum(t for t, _ in points) / n
    mean_v = sum(v for _, v in points) / n
    spread = sum((t - mean_t) ** 2 for t, _ in points)
    if spread == 0:
        return Growth(0.0, math.inf)
    slope = sum((t - mean_t) * (v - mean_v) for t, v in points) / spread
    residuals = [v - (mean_v + slope * (t - mean_t)) for t, v in points]
    squares = sum(r * r for r in residuals)
    standard_error = math.sqrt(squares / (n - 2) / spread)
    lag_one = (sum(a * b for a, b in zip(residuals, residuals[1:])) / squares
               if squares > 0 else 0.0)
    if lag_one > 0:
        # With correlated neighbours the samples count for fewer: widen by
        # sqrt((1 + r) / (1 - r)), and take t for as many as remain.
        lag_one = min(lag_one, 0.99)
        standard_error *= math.sqrt((1 + lag_one) / (1 - lag_one))
        effective = max(3.0, n * (1 - lag_one) / (1 + lag_one))
    else:
        effective = n
    half_width = t_975(int(effective) - 2) * standard_error
    return Growth(slope * 3600, half_width * 3600)

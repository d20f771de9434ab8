#pragma once
// The spacing laws of a sweep's set points: a list of n points from a start value s (index 1) to
// an end value e (index n), spaced evenly in the law's coordinate, and the (fractional) index of a
// value in such a list.
//
// Laws: 0 continuous and 1 linear (both evenly in the value), 2 in H², 3 in H^1/2, 4 in 1/H,
// 5 in log H. A list that crosses zero keeps at least two points on each side (n of 4 or more),
// puts 0 at the crossing index for an odd n, and for a symmetric range has the same points on
// both sides.
namespace sorbex::sequence {

inline constexpr int kLawContinuous = 0;
inline constexpr int kLawLinear = 1;
inline constexpr int kLawSquare = 2;
inline constexpr int kLawSquareRoot = 3;
inline constexpr int kLawInverse = 4;
inline constexpr int kLawLog = 5;
inline constexpr int kLastLaw = kLawLog;

// The value at index ix (1 to n) of the list; n below 2 gives s. Laws outside 0..5 count as linear.
double SpacingValue(int law, int ix, int n, double s, double e);
// The real index of value v in the list; 1 when n is below 2 or the list has no extent.
double SpacingIndex(int law, double v, int n, double s, double e);

}  // namespace sorbex::sequence

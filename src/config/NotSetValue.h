#pragma once
// The mark of a value that is not available, written to data files as it is, and the helpers that
// combine two readings of which either may be missing.
namespace sorbex::config {

inline constexpr double NotSetValue = -99999999.0;

// The smaller, larger or mean of two values, ignoring NotSetValue (NotSetValue when both are unset).
double MinOfSet(double a, double b);
double MaxOfSet(double a, double b);
double AverageOfSet(double a, double b);

}  // namespace sorbex::config

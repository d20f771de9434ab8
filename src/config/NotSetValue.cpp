/*
 * Combines two readings when either may equal NotSetValue, compared exactly. When both are unset,
 * each helper returns b, which is NotSetValue.
 */
#include "config/NotSetValue.h"

#include <algorithm>

namespace sorbex::config {
namespace {

bool IsSet(double value) { return value != NotSetValue; }

}  // namespace

double MinOfSet(double a, double b) {
  if (!IsSet(a)) return b;
  if (!IsSet(b)) return a;
  return std::min(a, b);
}

double MaxOfSet(double a, double b) {
  if (!IsSet(a)) return b;
  if (!IsSet(b)) return a;
  return std::max(a, b);
}

double AverageOfSet(double a, double b) {
  if (!IsSet(a)) return b;
  if (!IsSet(b)) return a;
  return (a + b) / 2;
}

}  // namespace sorbex::config

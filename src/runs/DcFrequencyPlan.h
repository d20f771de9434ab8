#pragma once
// The DC run's frequency plan lives with the moment model, where the centring scan reaches it too.
#include "dc/DcFrequencyPlan.h"

namespace sorbex::runs {

using dc::DcFrequencyPlan;
using dc::kDividedBandHighHz;
using dc::kDividedBandLowHz;
using dc::PlanDcFrequencies;

}  // namespace sorbex::runs

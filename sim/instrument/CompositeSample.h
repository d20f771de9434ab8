#pragma once
// Several samples in one holder: their moments, harmonics and susceptibilities add, and each
// follows the platform's temperature and field on its own.
#include <memory>
#include <vector>

#include "sim/instrument/SampleModel.h"

namespace sorbex::sim::instrument {

class CompositeSample final : public SampleModel {
 public:
  explicit CompositeSample(std::vector<std::shared_ptr<const SampleModel>> parts) : parts_(std::move(parts)) {}
  SampleResponse Respond(const SampleConditions& conditions) const override;
  void Follow(double temperatureK, double fieldOe) const override;
  std::string Describe() const override;
  const std::vector<std::shared_ptr<const SampleModel>>& Parts() const { return parts_; }

 private:
  std::vector<std::shared_ptr<const SampleModel>> parts_;
};

// The first part of type T in a sample (the sample itself, or one of a composite's parts); null
// when it has none.
template <typename T>
std::shared_ptr<const T> FindSamplePart(const std::shared_ptr<const SampleModel>& sample) {
  if (auto self = std::dynamic_pointer_cast<const T>(sample)) return self;
  if (auto composite = std::dynamic_pointer_cast<const CompositeSample>(sample)) {
    for (const auto& part : composite->Parts()) {
      if (auto found = FindSamplePart<T>(part)) return found;
    }
  }
  return nullptr;
}

}  // namespace sorbex::sim::instrument

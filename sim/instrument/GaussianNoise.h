#pragma once
// Seeded normal deviates, the same sequence on every platform for one seed. Thread-safe.
#include <cstdint>
#include <mutex>
#include <random>

namespace sorbex::sim::instrument {

class GaussianNoise {
 public:
  explicit GaussianNoise(std::uint64_t seed) : engine_(seed) {}
  // A deviate of mean 0 and the given standard deviation (0 draws nothing).
  double Next(double sigma);

 private:
  double Uniform();  // (0, 1]

  std::mutex mutex_;
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool hasSpare_ = false;
};

}  // namespace sorbex::sim::instrument

#pragma once
// The AC module driver against the emulated module on the manual clock, with a lock-in input
// whose truth the tests know.
#include <complex>
#include <mutex>

#include "ac/SorbexModule.h"
#include "sim/modules/AcModuleEmulator.h"
#include "tests/support/BusFixture.h"

namespace sorbex::ac::test {

// Inputs proportional to the drive; each sub-sample adds +noise or -noise in turn, so a window of
// twenty has the exact mean and a known sample standard deviation.
class FakeSignal final : public sim::modules::LockinSignal {
 public:
  sim::modules::LockinSample Sample(const sim::modules::LockinSettings& s) override {
    std::lock_guard lock(mutex_);
    last_ = s;
    const double sign = (count_++ % 2 == 0) ? 1 : -1;
    sim::modules::LockinSample out;
    out.ch1 = ch1PerOe * s.driveOe + std::complex<double>(noise * sign, -noise * sign);
    out.ch2 = ch2PerOe * s.driveOe;
    for (std::size_t k = 0; k < out.harmonics.size(); ++k) {
      out.harmonics[k] = ch1PerOe * s.driveOe / static_cast<double>(k + 2);
    }
    return out;
  }
  double CoilsetTemperatureK() override { return kelvin; }
  // The whole of channel 1 is what a nulling cancels.
  std::complex<double> Background(const sim::modules::LockinSettings& s) override {
    std::lock_guard lock(mutex_);
    return ch1PerOe * s.driveOe;
  }
  sim::modules::LockinSettings Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  void Set(std::complex<double> ch1, std::complex<double> ch2, double noiseV) {
    std::lock_guard lock(mutex_);
    ch1PerOe = ch1;
    ch2PerOe = ch2;
    noise = noiseV;
  }

  std::complex<double> ch1PerOe{1e-4, -2e-4};
  std::complex<double> ch2PerOe{0, -1e-4};
  double noise = 0;
  double kelvin = 4.25;

 private:
  std::mutex mutex_;
  sim::modules::LockinSettings last_;
  int count_ = 0;
};

class AcModuleFixture : public bus::test::BusFixture {
 protected:
  static constexpr int kNode = 22;

  // vantor: the module of that variant on the same node.
  explicit AcModuleFixture(std::int32_t mask = 0, bool vantor = false) : BusFixture(mask) {
    signal_ = std::make_shared<FakeSignal>();
    emulator_ = &AddEmulator<sim::modules::AcModuleEmulator>(kNode, vantor);
    emulator_->SetSignal(signal_);
  }

  // Connects and initialises the driver; the module then runs operational.
  void Bring(SorbexEnvironment env = {}) {
    Connect();
    module_ = std::make_shared<TSorbexModule>(link_, std::move(env));
    link_->Events().Set(kNode, module_);
    ASSERT_EQ(module_->Initialize(), 0);
    ASSERT_EQ(can_->SetOperational(), 0);
    Advance(1);
  }

  // Sets a measurement up as a run would.
  void Configure(double drive, double frequency, double seconds, double gain, int mode = 0, int harmonics = 0) {
    ASSERT_EQ(module_->SetAveragingTime(0, seconds, 0, frequency), 0);
    ASSERT_EQ(module_->SetDriveFrequency(frequency), 0);
    ASSERT_EQ(module_->SetDriveField(drive), 0);
    ASSERT_EQ(module_->WriteGain(gain), 0);
    ASSERT_EQ(module_->SetMeasureMode(mode, harmonics), 0);
  }

  std::shared_ptr<FakeSignal> signal_;
  sim::modules::AcModuleEmulator* emulator_ = nullptr;
  std::shared_ptr<TSorbexModule> module_;
};

}  // namespace sorbex::ac::test

#pragma once
// The motor driver against the emulated motor on the manual clock. The driver runs on the test
// thread, whose waits and SDO transfers move the clock, so the emulator's motion is deterministic.
#include <bit>
#include <memory>

#include "bus/MotorDictionary.h"
#include "bus/SimulationTable.h"
#include "bus/TMotor.h"
#include "cancomm/CanFrame.h"
#include "sim/modules/MotorEmulator.h"
#include "tests/support/BusFixture.h"

namespace sorbex::bus::test {

class MotorFixture : public BusFixture {
 protected:
  explicit MotorFixture(std::int32_t mask = 0) : BusFixture(mask) {}

  sim::modules::MotorEmulator& Emulator(sim::modules::MotorGeometry geometry = {.topStopMm = 80,
                                                                                 .initialPositionMm = 20,
                                                                                 .scaleOffsetMm = 0,
                                                                                 .startOn = true},
                                        sim::modules::MotorModel model = {}) {
    emulator_ = &AddEmulator<sim::modules::MotorEmulator>(geometry, model);
    return *emulator_;
  }
  TMotor& Driver(MotorSettings settings = {}) {
    if (link_->Handle() == 0) Connect();
    Advance(10);
    motor_ = std::make_shared<TMotor>(link_, std::move(settings));
    link_->Events().Set(link_->Nodes().motor, motor_);
    return *motor_;
  }
  // Emulator and driver, initialised: origin at the floor, oscillating at zero amplitude, 40 Hz.
  TMotor& Ready(sim::modules::MotorGeometry geometry = {.topStopMm = 80, .initialPositionMm = 20,
                                                        .scaleOffsetMm = 0, .startOn = true},
                MotorSettings settings = {}) {
    Emulator(geometry);
    TMotor& m = Driver(std::move(settings));
    EXPECT_EQ(m.Initialize(sim::modules::MotorEmulator::kNode), 0);
    return m;
  }
  double ReadReal(std::uint16_t index, std::uint8_t sub) {
    Bytes b;
    EXPECT_EQ(link_->ReadSDO(sim::modules::MotorEmulator::kNode, index, b, sub), 0);
    return b.size() == 4 ? static_cast<double>(std::bit_cast<float>(cancomm::GetU32(b.data()))) : -1e9;
  }

  sim::modules::MotorEmulator* emulator_ = nullptr;
  std::shared_ptr<TMotor> motor_;
};

}  // namespace sorbex::bus::test

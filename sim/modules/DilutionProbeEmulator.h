#pragma once
// The dilution-refrigerator module of the Vantor variant (node 17): the option only checks that it
// answers a read of 0x6050 sub 2.
#include "sim/modules/CanSlave.h"

namespace sorbex::sim::modules {

class DilutionProbeEmulator final : public CanSlave {
 public:
  static constexpr int kNode = 17;
  static constexpr std::uint16_t kProbeObject = 0x6050;

  explicit DilutionProbeEmulator(std::unique_ptr<cancomm::Transport> port, int node = kNode);
  ~DilutionProbeEmulator() override;
};

}  // namespace sorbex::sim::modules

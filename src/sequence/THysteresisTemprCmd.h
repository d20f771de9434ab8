#pragma once
// The moment-versus-temperature sweep ("SRX2MT"): a DC command that sweeps or steps the
// temperature from StartTempr to EndTempr.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sequence/SweepTokens.h"
#include "sequence/TACMeasureCmd.h"
#include "sequence/TDCMeasureCmd.h"
#include "sequence/THysteresisFieldCmd.h"
#include "sequence/TSweepCmd.h"

namespace sorbex::sequence {

struct TemprSweepParams {
  double StartTempr = 300;  // K
  double EndTempr = 1.9;    // K (50 on Tamrix)
  bool HysTimedContraint = false;
  double SweepRate = 1;  // K/min
  double CountChecked = 1;
  double TemprCount = 25;
  double TemprIncrement = 50;
  double TemprApproach = 0;
  double StepMode = 2;
  double WaitTime = 0;
  double KeepIndex = 0;
  double KeepRatio = 0;
  std::int32_t HysEndFieldN = 2;
  std::array<double, kMaxEndFields> HysEndFields{300, 1.9};
  double fHysHoIx = 0;

  bool operator==(const TemprSweepParams&) const = default;
};

struct TemprSweepRecord {
  DcCommandRecord dc;
  TemprSweepParams sweep;
  AcCommandRecord ac;
  SweepRunChoice choice;

  static TemprSweepRecord Defaults(const CommandDefaults& d);
  bool operator==(const TemprSweepRecord&) const = default;

  // The number of set points (at least 1); sets KeepRatio, the end fields and HysTimedContraint.
  int GetNumFields();
  double GetFieldFromIx(int ix, int nk) const;
  double GetIxFromField(double k) const;
  std::string Problem() const;
};

class THysteresisTemprCmd final : public TSweepCmd<THysteresisTemprCmd, TemprSweepRecord> {
 public:
  static constexpr const char* kName = "SRX2MT";
  static constexpr const char* kAcPrefix = "TMD";

  using TSweepCmd::TSweepCmd;

  std::string GetEditorString() const override;

  // The numbers after the DC part, in the line's order.
  template <typename Record>
  static auto Items(Record& r) {
    auto& p = r.sweep;
    return std::array{&p.StartTempr, &p.EndTempr, &p.SweepRate, &p.CountChecked, &p.TemprCount, &p.TemprIncrement,
                      &p.TemprApproach, &p.StepMode, &p.WaitTime, &r.dc.run.Repetitions, &p.KeepIndex};
  }
};

}  // namespace sorbex::sequence

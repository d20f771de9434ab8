#pragma once
// The moment-versus-field sweep ("SRX2MH"): a DC command that sweeps or steps the field through
// quadrants of a loop. Its set points come from GetNumFields, GetFieldFromIx and GetIxFromField.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sequence/SweepNumbers.h"
#include "sequence/SweepTokens.h"
#include "sequence/TACMeasureCmd.h"
#include "sequence/TDCMeasureCmd.h"
#include "sequence/TSweepCmd.h"

namespace sorbex::sequence {

inline constexpr int kMaxEndFields = 8;

struct FieldSweepParams {
  double HysStart = 1;  // first quadrant boundary (an integer, 1 to 8)
  double HysEnd = 6;    // last quadrant boundary
  double HysHMin = -5000;
  double HysHo = 0;
  double HysHMax = 5000;
  std::int32_t HysQuadCount = 0;  // points from HysHMin to HysHMax (GetNumFields)
  bool HysTimedContraint = false;  // GetNumFields cut the count to what the rate allows
  double SweepRate = 10;           // Oe/s
  double CountChecked = 1;
  double FieldCount = 25;
  double FieldIncrement = 50;
  double FieldApproach = 0;
  double StepMode = 2;  // 2 sweep, anything else step
  double EndMode = 0;
  double WaitTime = 0;  // s
  double KeepIndex = 0;
  double KeepRatio = 0;  // percent (GetNumFields)
  std::int32_t HysEndFieldN = 0;
  std::array<double, kMaxEndFields> HysEndFields{};
  double fHysHoIx = 0;

  bool operator==(const FieldSweepParams&) const = default;
};

// Everything a field-sweep line carries. The DC repetitions are the sweep's repetitions.
struct FieldSweepRecord {
  DcCommandRecord dc;
  FieldSweepParams sweep;
  AcCommandRecord ac;
  SweepRunChoice choice;

  static FieldSweepRecord Defaults(const CommandDefaults& d);
  bool operator==(const FieldSweepRecord&) const = default;

  // The set points: computes the list, sets HysQuadCount, fHysHoIx, KeepRatio, HysEndFieldN,
  // HysEndFields and HysTimedContraint, and answers the total count (at least 1).
  int GetNumFields();
  // Set point ix (from 1) of a sweep of nh points.
  double GetFieldFromIx(int ix, int nh) const;
  // The real list index of field h.
  double GetIxFromField(double h) const;
  // The field of quadrant boundary q.
  double Boundary(int q) const;
  // Empty when the values make a sweep; else the operator's message.
  std::string Problem() const;
};

class THysteresisFieldCmd final : public TSweepCmd<THysteresisFieldCmd, FieldSweepRecord> {
 public:
  static constexpr const char* kName = "SRX2MH";
  static constexpr const char* kAcPrefix = "SRX";

  using TSweepCmd::TSweepCmd;

  std::string GetEditorString() const override;

  // The numbers after the DC part, in the line's order.
  template <typename Record>
  static auto Items(Record& r) {
    auto& p = r.sweep;
    return std::array{&p.HysStart, &p.HysEnd, &p.HysHMin, &p.HysHo, &p.HysHMax, &p.SweepRate, &p.CountChecked,
                      &p.FieldCount, &p.FieldIncrement, &p.FieldApproach, &p.StepMode, &p.EndMode, &p.WaitTime,
                      &r.dc.run.Repetitions, &p.KeepIndex};
  }
};

}  // namespace sorbex::sequence

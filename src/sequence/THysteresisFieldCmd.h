#pragma once
// The moment-versus-field sweep ("SRX2MH"): a DC command that sweeps or steps the field through
// quadrants of a loop. Its set points come from GetNumFields, GetFieldFromIx and GetIxFromField.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sequence/SweepTokens.h"
#include "sequence/TACMeasureCmd.h"
#include "sequence/TDCMeasureCmd.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

inline constexpr int kMaxEndFields = 8;
// The most set points a line may ask for (per quadrant).
inline constexpr double kMaxSweepCount = 1000;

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

class THysteresisFieldCmd final : public TSequenceCmd {
 public:
  static constexpr std::int32_t kDefaultHandle = -1;  // a DC command to the host
  static constexpr const char* kName = "SRX2MH";
  static constexpr const char* kAcPrefix = "SRX";

  explicit THysteresisFieldCmd(CommandDefaults defaults);

  std::unique_ptr<TSequenceCmd> Copy() const override;
  int ParseCommandString(const std::string& cmd) override;
  std::string GetFileString() const override;
  std::string GetEditorString() const override;
  std::string Problem() const override;

  // Parses cmd into a fresh record; false leaves out untouched.
  static bool Parse(const std::string& cmd, const CommandDefaults& defaults, FieldSweepRecord& out);

  FieldSweepRecord record;

 private:
  CommandDefaults defaults_;
};

}  // namespace sorbex::sequence

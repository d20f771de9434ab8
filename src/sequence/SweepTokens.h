#pragma once
// What the field and temperature sweep lines share: the keep choices, the run choice
// ("RUN,<dc>,<ac>"), the embedded AC measurement token and the kind in the editor text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sequence/CommandDefaults.h"
#include "sequence/SequenceCodec.h"
#include "sequence/TACMeasureCmd.h"
#include "sequence/TDCMeasureCmd.h"

namespace sorbex::sequence {

inline constexpr int kKeepChoices = 7;
// The percentage of keep choice index (0 "all measurements" ... 6 "1% of measurements").
double KeepPercent(int index);
const char* KeepChoiceText(int index);

// The DC run and the AC run a sweep does at each recorded point.
struct SweepRunChoice {
  std::int32_t runVsmCommand = 1;
  std::int32_t runACMeasureCommand = 0;
  bool operator==(const SweepRunChoice&) const = default;
};

std::string RunChoiceToken(const SweepRunChoice& choice);
// "RUN,<dc>,<ac>", each 0 or 1; false for anything else.
bool ReadRunChoiceToken(std::string_view token, SweepRunChoice& choice);
// "(DC)", "(DC+AC)", "(AC)" or nothing.
std::string KindText(const SweepRunChoice& choice);

// The AC fields a sweep takes from its embedded AC text: the run's ac_* fields, the value lists and
// the list generators. Nothing else of the AC text reaches the sweep.
void CopyAcFields(const AcCommandRecord& from, AcCommandRecord& to);

// The embedded AC token: prefix ("SRX" or "TMD") and a blank, then the AC line's parameters with
// their double quotes written as "^".
std::string AcToken(std::string_view prefix, const AcCommandRecord& ac, const CommandDefaults& defaults);
// Parses the token's AC text into a temporary AC command and copies its AC fields into ac; false
// (ac untouched) when it does not read.
bool ReadAcToken(std::string_view token, const CommandDefaults& defaults, AcCommandRecord& ac);

std::string DcPartText(const DcCommandRecord& r);

// The optional tokens after a sweep's numbers, in this order: auto-centre, data map, the embedded
// AC text (starting with acPrefix) and the run choice. The auto-centre settings and the map start
// as the DC line's do. False on a token that does not read or is not one of these.
bool ReadSweepTokens(TokenReader& in, std::string_view acPrefix, const CommandDefaults& defaults, DcCommandRecord& dc,
                     AcCommandRecord& ac, SweepRunChoice& choice);
std::string SweepTokensText(std::string_view acPrefix, const CommandDefaults& defaults, const DcCommandRecord& dc,
                            const AcCommandRecord& ac, const SweepRunChoice& choice);

}  // namespace sorbex::sequence

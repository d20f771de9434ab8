#pragma once
// The seven kinds of sequence command the option offers the host.
#include <array>
#include <cstdint>
#include <string_view>

namespace sorbex::host {

enum class CommandKindId { None = 0, AC = 1, DC = 2, Datafile = 3, Comment = 4, Locate = 5, MvsField = 6, MvsTemp = 7 };

struct CommandKindInfo {
  CommandKindId id;
  std::string_view name;          // first word of the command's line in a sequence
  bool inVantor;                  // registered in Vantor mode
  std::int32_t registrationNumber;
  std::string_view toolbar;
  std::int32_t validationMode;    // SeqValidate mode before running
  bool needsMhMt;                 // registered only when EnableMhMtDialogs is nonzero
};

inline constexpr std::array<CommandKindInfo, 7> kCommandKinds{{
    {CommandKindId::AC, "SRX2AC", true, 1, "AC Susceptibility", 2, false},
    {CommandKindId::DC, "SRX2AD", false, 3, "DC Magnetization", 2, false},
    {CommandKindId::Datafile, "SRX2DF", true, 5, "New Datafile", 3, false},
    {CommandKindId::Comment, "SRX2CM", true, 7, "Datafile Comment", 3, false},
    {CommandKindId::Locate, "SRX2LS", false, 9, "Center Sample", 3, false},
    {CommandKindId::MvsField, "SRX2MH", true, 11, "Moment vs. Field", 2, true},
    {CommandKindId::MvsTemp, "SRX2MT", true, 13, "Moment vs. Temp.", 2, true},
}};

// The class string the host files a kind under: kinds 6 and 7 keep "/SORBEX" in both modes.
inline std::string_view CommandClassString(const CommandKindInfo& kind, bool vantorMode) {
  return vantorMode && !kind.needsMhMt ? "/VANTOR" : "/SORBEX";
}

}  // namespace sorbex::host

// The routes of a platform command: the Kelvra library, the simulated channel's canned answers,
// and the translation into host calls on Tamrix and Brenvo.
#include <array>
#include <cstring>

#include "services/BusTimeStamp.h"
#include "services/PlatformServices.h"
#include "services/PlatformText.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::services {
namespace {

using platform::FormatG;

// Joins the FormatG texts of the values with single blanks, the layout of the $LIMITS? replies
// built below.
std::string JoinBlank(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) s += (s.empty() ? "" : " ") + FormatG(v);
  return s;
}

// Shows the text through the platform's prompt service with only an Ok button.
void ShowMessage(const std::string& text) {
  platform::Services::Get().prompts().Ask(platform::PromptKind::Information, "Information", text,
                                          platform::PromptButtons::Ok);
}

}  // namespace

// Sends one command on the Kelvra route and returns true on failure. The channel lock serialises
// commands, the simulated path and the trace lines, so the W and R lines of one exchange stay
// together.
bool PlatformServices::SendKelvra(const std::string& command, std::string& reply, bool trace) {
  const std::string narrow = NarrowTo8Bit(command);
  bool failed = false;
  std::string message;
  {
    std::lock_guard lock(channel_);
    if (Simulated()) {
      failed = SimulatedAnswer(narrow, reply, message);
    } else {
      // The buffer gets a terminating zero, while the length passed counts only the command's
      // bytes.
      std::vector<char> buffer(narrow.begin(), narrow.end());
      buffer.push_back('\0');
      std::array<char, kGpibReplySize> answer{};
      std::array<char, kGpibErrorTextSize> errorText{};
      std::int32_t length = 0;
      std::int32_t errorCode = 0;
      std::int32_t result = 1;  // a library that is not loaded fails every command
      if (library_.Loaded()) {
        result = library_.GpibSend(buffer.data(), static_cast<std::int32_t>(narrow.size()), answer.data(), &length,
                                   &errorCode, errorText.data());
      }
      // Without an answer the reply is ";". With one, it is cut at the first zero byte inside the
      // array, so an unterminated answer cannot be read past its end.
      reply = ";";
      if (length > 0) reply.assign(answer.data(), strnlen(answer.data(), answer.size()));
      // Either a non-zero result or a non-zero library error code counts as failure.
      failed = result != 0 || errorCode != 0;
    }
    if (trace && trace_ != nullptr && (trace_->Switches() & kTraceGpib) != 0) {
      const std::string t = platform::FormatFixed(BusTimeStamp(), 3);
      trace_->Add(t + " W: " + Latin1ToUtf8(narrow), false);
      trace_->Add(t + " R: " + Latin1ToUtf8(reply), true);
    }
  }
  // The simulation's message is shown only after the channel lock is released, so an open prompt
  // does not hold up other commands.
  if (!message.empty()) ShowMessage(message);
  return failed;
}

// Canned answers for the simulated channel; true for any command it does not know. Prefix tests
// run in order, so each query form is tested before the bare command it starts with.
bool PlatformServices::SimulatedAnswer(const std::string& command, std::string& reply, std::string& message) {
  // A "FORCE" shorter than its six characters leaves nothing to answer.
  const std::string c = StartsWith(command, "FORCE") ? (command.size() > 6 ? command.substr(6) : std::string())
                                                     : command;
  reply.clear();
  // Uses the seam's limits when the seam is set, else fixed defaults. A seam list shorter than the
  // reply needs fails the command below.
  const auto limits = [&](int which) {
    const auto seams = Seams();
    if (seams.optionTempLimits) return seams.optionTempLimits(which);
    return which == 1 ? std::vector<double>{50, 400, 1} : std::vector<double>{0.01, 50};
  };
  if (StartsWith(c, "FIELD?")) {
    double field = NotSetValue;
    std::int32_t status = 0;
    ReadField(field, status);
    reply = FormatG(field) + "," + std::to_string(status) + ";";
    return false;
  }
  if (StartsWith(c, "FIELD")) {
    reply = ";";
    return false;
  }
  if (StartsWith(c, "HOLDOFF")) return false;
  if (StartsWith(c, "CHAMBER?")) {
    message = "chamber? should not be here";
    return false;
  }
  if (StartsWith(c, "CHAMBER")) {
    message = "chamber should not be here";
    return false;
  }
  if (StartsWith(c, "LINE?")) {
    reply = "60";
    return false;
  }
  if (StartsWith(c, "TABLE")) return false;
  if (StartsWith(c, "SEQSTAT?")) {
    reply = "0;";
    return false;
  }
  // The blank after TEMP keeps a "TEMP?" query from matching here, so it fails as unknown.
  if (StartsWith(c, "TEMP ")) {
    const auto items = CommandItems(c);
    const auto t = NumberItem(items, 1);
    const auto rate = NumberItem(items, 2);
    const auto approach = IntegerItem(items, 3);
    if (!t || !rate || !approach) return true;
    SetPlatformTemperature(*t, *rate, *approach);
    return false;
  }
  if (StartsWith(c, "USERTEMP?")) {
    reply = "25,402,405;";
    return false;
  }
  if (StartsWith(c, "USERTEMP") || StartsWith(c, "MAPFUN") || StartsWith(c, "MAPDAT")) return false;
  if (StartsWith(c, "GETDAT? 2 1 2")) {
    reply = "7,0,300.0";
    return false;
  }
  if (c == "PRESCNF?") {
    reply = "3,6,100.000;";
    return false;
  }
  if (StartsWith(c, "$GETONE? 19")) {
    reply = FormatG(RandomBetween(0.001, 0.002));
    return false;
  }
  if (StartsWith(c, "$GETONE? 52")) {
    reply = FormatG(RandomBetween(10, 11));
    return false;
  }
  if (StartsWith(c, "$LIMITS? TEMP 1")) {
    const auto v = limits(1);
    if (v.size() < 3) return true;
    reply = platform::Format("%g,%g,%g", v[0], v[1], v[2]);
    return false;
  }
  if (StartsWith(c, "$LIMITS? TEMP 2")) {
    const auto v = limits(2);
    if (v.size() < 2) return true;
    reply = platform::Format("%g,%g", v[0], v[1]);
    return false;
  }
  return true;
}

// Turns a command into host calls for families other than Kelvra; true on failure. Commands it
// does not recognise succeed with an empty reply.
bool PlatformServices::Translate(const std::string& command, std::string& reply) {
  reply.clear();
  const std::string u = platform::ToUpperAscii(command);
  // The search starts at index 1, so a word at the very start of the command is not counted.
  const auto after = [&](const char* word) { return u.find(word, 1) != std::string::npos; };
  if (StartsWith(u, "$LIMITS?")) {
    // A host call that fails is the command's failure: zeros would read as limits.
    if (after("FIELD")) {
      double a = 0, b = 0, c = 0;
      if (host_.GetMagnetLimits(a, b, c) != 0) return true;
      // The "1" form replies -a, a, a, so a limit of 9 gives the values -9, 9 and 9.
      if (after("1")) reply = JoinBlank({-a, a, a});
      else if (after("2")) reply = JoinBlank({b, c});
    }
    if (after("TEMP")) {
      double a = 0, b = 0, c = 0, d = 0;
      if (host_.GetTempLimits(a, b, c, d) != 0) return true;
      if (after("1")) reply = JoinBlank({a, b, b});
      else if (after("2")) reply = JoinBlank({c, d, b});
    }
    return false;
  }
  // Any "?" makes the command a query, so "FIELD?" and "TEMP?" skip the setters below and succeed
  // with an empty reply.
  const bool query = u.find('?') != std::string::npos;
  if (u.find("FIELD") != std::string::npos && !query) {
    const auto items = CommandItems(u);
    // A leading "FORCE" moves the first value one item later.
    const std::size_t first = StartsWith(u, "FORCE") ? 2 : 1;
    const auto field = NumberItem(items, first);
    const auto rate = NumberItem(items, first + 1);
    const auto approach = IntegerItem(items, first + 2);
    const auto mode = IntegerItem(items, first + 3);
    if (!field || !rate || !approach || !mode) return true;
    SetPlatformField(*field, *rate, *approach, *mode);
    return false;
  }
  // USERTEMP contains TEMP, so it is excluded here and is handled below, on Tamrix only.
  if (u.find("TEMP") != std::string::npos && !query && u.find("USERTEMP") == std::string::npos) {
    const auto items = CommandItems(u);
    const std::size_t first = StartsWith(u, "FORCE") ? 2 : 1;
    const auto t = NumberItem(items, first);
    const auto rate = NumberItem(items, first + 1);
    const auto approach = IntegerItem(items, first + 2);
    if (!t || !rate || !approach) return true;
    SetPlatformTemperature(*t, *rate, *approach);
    return false;
  }
  if (StartsWith(u, "CHAMBER?")) {
    std::int32_t state = 0;
    ReadChamber(state);
    reply = std::to_string(state);
    return false;
  }
  if (StartsWith(u, "CHAMBER")) {
    const auto state = IntegerItem(CommandItems(u), 1);
    if (!state) return true;
    SetPlatformChamber(*state);
    return false;
  }
  if (family_ == PlatformFamily::Tamrix && StartsWith(u, "USERTEMP")) return TranslateUserTemp(CommandItems(u));
  return false;
}

// Switches the user temperature setting on for any non-zero first value and off for zero. Each
// controller step runs only when its seam is set, and none of their results changes the false
// return.
bool PlatformServices::TranslateUserTemp(const std::vector<std::string>& items) {
  const auto item = NumberItem(items, 1);
  if (!item) return true;
  const double v = *item != 0 ? 1 : 0;
  const auto seams = Seams();
  double before = 0;
  // Parameter 189 is read before 162 is written, and that earlier value decides the write of 185.
  const bool read = seams.readControllerParameter && seams.readControllerParameter(189, before) == 0;
  if (seams.writeControllerParameter) seams.writeControllerParameter(162, v);
  if (v == 1 && seams.restartCoilThermometer) seams.restartCoilThermometer();
  if (read && before > 2 && seams.writeControllerParameter) seams.writeControllerParameter(185, 1);
  return false;
}

}  // namespace sorbex::services

// The platform controller's text commands on the simulated platform.
#include <cmath>

#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::sim {
namespace {

using platform::FormatG;
using platform::ParseDouble;

// Separators are space, comma and tab, and a run of them yields no empty items. For example, "TEMP
// 300, 10,0" gives {"TEMP","300","10","0"}. Input made only of separators gives an empty vector,
// which Command refuses.
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  for (char ch : text) {
    if (ch == ' ' || ch == ',' || ch == '\t') {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item += ch;
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

// Only the first count args are parsed and any extra ones are ignored. The result is false when
// there are too few args or one of them fails to parse. Every caller returns at once on false, so
// a partly filled out is never used.
bool Numbers(const std::vector<std::string>& args, std::size_t count, std::vector<double>& out) {
  if (args.size() < count) return false;
  out.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = ParseDouble(args[i]);
    if (!v) return false;
    out.push_back(*v);
  }
  return true;
}

std::int32_t ToInt(double v) {
  // The negated test also catches NaN, so NaN and magnitudes of 2147483647 or more give 0. Other
  // values are truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(v);
}

// Fields in ControllerReply order (failed, text, errorCode, errorText). A refusal carries code 2
// and no reply text.
ControllerReply Ok(std::string text) { return ControllerReply{false, std::move(text), 0, {}}; }
ControllerReply Refused(const std::string& why) { return ControllerReply{true, {}, 2, why}; }

std::string Join(const std::vector<double>& values) {
  std::string s;
  // Values are joined by commas and a ";" is added at the end; an empty vector gives just ";".
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + FormatG(values[i]);
  return s + ";";
}

}  // namespace

// Channels 1, 2, 19 and 52 always come from the models, so a MAPDAT write to them is never read
// back. Other channels return false until MAPDAT has written them. It is called only from
// CommandLocked, with mutex_ held.
bool SimulatedPlatform::ChannelLocked(std::int32_t channel, std::int64_t now, double& value) const {
  switch (channel) {
    case 1: value = TemperatureLocked(now); return true;
    case 2: value = field_.Value(now); return true;
    case 19:
    case 52: value = ChamberPressure(ChamberLocked(now)); return true;
    default: break;
  }
  auto it = mapped_.find(channel);
  if (it == mapped_.end()) return false;
  value = it->second;
  return true;
}

ControllerReply SimulatedPlatform::Command(const std::string& command) {
  // Everything after the first ";" is dropped. With no ";", find returns npos and the whole
  // command is kept.
  std::string text = command.substr(0, command.find(';'));
  std::string upper = platform::ToUpperAscii(text);
  // rfind at position 0 tests for a prefix. The match uses the upper-case copy, so "force TEMP 300
  // 1 0" runs as TEMP.
  if (upper.rfind("FORCE ", 0) == 0) {
    text = text.substr(6);
    upper = upper.substr(6);
  }
  const std::vector<std::string> items = SplitItems(text);
  if (items.empty()) return Refused("Empty command");
  // Only the command word is upper-cased; the arguments keep their case.
  const std::string word = platform::ToUpperAscii(items.front());
  const std::vector<std::string> args(items.begin() + 1, items.end());
  bool redirect = false;
  ControllerReply reply;
  std::vector<std::function<void()>> listeners;
  {
    // Logging, dispatch, storing unknown settings and copying the listeners all happen under one
    // lock, so a command is applied as a whole.
    std::lock_guard lock(mutex_);
    // The log keeps the command as sent, including any FORCE prefix and any text after ";".
    commandLog_.push_back(command);
    if (commandLog_.size() > kCommandLogSize) commandLog_.pop_front();
    reply = CommandLocked(word, args, redirect);
    // A setting of a word the model does not know is kept whole, so its query gives it back.
    if (!reply.failed && reply.errorCode == -1) {
      // -1 is the marker CommandLocked returns for an unknown word. It is reset here so that the
      // caller sees success.
      reply.errorCode = 0;
      const auto blank = text.find(' ');
      // The value is the trimmed text after the first blank, stored under the upper-case word. For
      // example, "Foo 1, 2" stores "1, 2" under "FOO", and "FOO?" then answers "1, 2;". A bare
      // word stores an empty string.
      stored_[word] = blank == std::string::npos ? std::string() : platform::Trim(text.substr(blank + 1));
    }
    if (redirect) {
      // The listeners are copied under the lock and called after it is released, so they may call
      // the platform or add and remove listeners.
      for (const auto& [handle, listener] : listeners_) listeners.push_back(listener);
    }
  }
  for (const auto& listener : listeners) listener();
  return reply;
}

ControllerReply SimulatedPlatform::CommandLocked(const std::string& word, const std::vector<std::string>& args,
                                                 bool& redirect) {
  // One timestamp per command, so every value in a reply belongs to the same moment.
  const std::int64_t now = Now();
  std::vector<double> v;
  if (word == "FIELD?") return Ok(FormatG(field_.Value(now)) + "," + std::to_string(FieldStatusLocked(now)) + ";");
  if (word == "FIELD") {
    if (!Numbers(args, 4, v)) return Refused("FIELD needs field, rate, approach and mode");
    // The negated form refuses a NaN field as well as one beyond ±magnetMax_.
    if (!(std::fabs(v[0]) <= magnetMax_)) return Refused("Field beyond the magnet's limit");
    // The listener is called before the model changes, so it sees the value at the turning point.
    CourseChangingLocked(now);
    field_.Set(now, v[0], v[1], ToInt(v[2]), ToInt(v[3]), magnetRateMin_, magnetRateMax_);
    return Ok(";");
  }
  if (word == "TEMP?") {
    // While redirected, the query reports the redirected set point, not the model's.
    if (redirected_) return Ok(Join({redirectSet_, redirectRate_, static_cast<double>(redirectApproach_)}));
    return Ok(Join({temperature_.Target(), temperature_.Rate(), static_cast<double>(temperature_.Approach())}));
  }
  if (word == "TEMP") {
    if (!Numbers(args, 3, v)) return Refused("TEMP needs temperature, rate and approach");
    // A redirected TEMP is not checked against the limits and leaves the temperature model alone.
    // It only records the values and sets redirect, so that Command calls the listeners.
    if (redirected_) {
      redirectSet_ = v[0];
      redirectRate_ = v[1];
      redirectApproach_ = ToInt(v[2]);
      redirect = true;
      return Ok(";");
    }
    if (!(v[0] >= tempMin_ && v[0] <= tempMax_)) return Refused("Temperature outside the limits");
    CourseChangingLocked(now);
    temperature_.Set(now, v[0], v[1], ToInt(v[2]));
    return Ok(";");
  }
  if (word == "CHAMBER?") return Ok(std::to_string(ChamberLocked(now)) + ";");
  if (word == "CHAMBER") {
    if (!Numbers(args, 1, v)) return Refused("CHAMBER needs a code");
    return chamber_.Set(now, ToInt(v[0])) ? Ok(";") : Refused("Unknown chamber code");
  }
  if (word == "PRESCNF?") {
    const std::int32_t state = ChamberLocked(now);
    // The two fixed replies differ only in the first item, which is 2 in chamber states 6 and 7.
    return Ok(state == 6 || state == 7 ? "2,6,100.000;" : "3,6,100.000;");
  }
  if (word == "$GETONE?") {
    if (!Numbers(args, 1, v)) return Refused("$GETONE? needs a channel");
    double value = 0;
    // An unknown channel still succeeds, with the empty reply ";".
    return Ok(ChannelLocked(ToInt(v[0]), now, value) ? FormatG(value) + ";" : ";");
  }
  if (word == "GETDAT?") {
    if (!Numbers(args, 1, v)) return Refused("GETDAT? needs a channel mask");
    // The cast wraps negative masks: -1 sets all 32 bits. A mask of 2^31 or more becomes 0 through
    // ToInt.
    const auto mask = static_cast<std::uint32_t>(ToInt(v[0]));
    // The microsecond clock is shown in seconds with three decimals; 12345678 µs is 12.345678 s
    // before formatting.
    std::string reply = std::to_string(mask) + "," + platform::FormatFixed(static_cast<double>(now) / 1e6, 3);
    for (std::int32_t ch = 0; ch < 32; ++ch) {
      double value = 0;
      // Values follow in bit order from channel 0 to 31, and an unknown channel gives "0". For
      // example, mask 6 gives the temperature and then the field.
      if ((mask >> ch) & 1U) reply += "," + (ChannelLocked(ch, now, value) ? FormatG(value) : std::string("0"));
    }
    return Ok(reply + ";");
  }
  if (word == "MAPDAT") {
    if (!Numbers(args, 3, v)) return Refused("MAPDAT needs channel, index and value");
    // Only the channel and the value are kept; a later MAPDAT for the same channel overwrites it.
    mapped_[ToInt(v[0])] = v[2];
    return Ok(";");
  }
  if (word == "$RESTAT") {
    if (args.empty() || !ParseDouble(args[0])) return Refused("$RESTAT needs an index");
    std::string rest;
    // The remaining args are joined with single spaces, so "$RESTAT 3 a,b c" stores "a b c" at
    // index 3.
    for (std::size_t i = 1; i < args.size(); ++i) rest += (i > 1 ? " " : "") + args[i];
    restat_[ToInt(*ParseDouble(args[0]))] = rest;
    return Ok(";");
  }
  if (word == "$REL_SCAN") {
    // Any arguments are ignored; each call adds one to the count.
    ++relScan_;
    return Ok(";");
  }
  if (word == "SEQSTAT?") {
    // While FailSeqStat's count lasts, each query fails with code 1 and uses up one failure.
    if (seqStatFailures_ > 0) {
      --seqStatFailures_;
      return ControllerReply{true, {}, 1, "Time-out waiting for the platform controller"};
    }
    return Ok(controllerSequence_ ? "1;" : "0;");
  }
  if (word == "SEQCTRL") {
    if (!Numbers(args, 1, v)) return Refused("SEQCTRL needs a code");
    // Only code 0 changes anything: it ends the controller's sequence. Other codes are accepted
    // and ignored.
    if (ToInt(v[0]) == 0) controllerSequence_ = false;
    return Ok(";");
  }
  if (word == "HOLDOFF") {
    if (!Numbers(args, 1, v)) return Refused("HOLDOFF needs 1 or -1");
    controllerHold_ = v[0] > 0;
    // Minutes are kept only when holding and a second argument is given; an unparsable value gives
    // 0, and a release resets it to 0.
    holdMinutes_ = controllerHold_ && args.size() > 1 ? ParseDouble(args[1]).value_or(0) : 0;
    return Ok(";");
  }
  if (word == "USERTEMP?") {
    return Ok(userTemp_.empty() ? "0;" : Join(userTemp_));
  }
  if (word == "USERTEMP") {
    // The items are replaced, not appended; non-numeric items are skipped and no arguments clears
    // the list.
    userTemp_.clear();
    for (const std::string& a : args) {
      if (auto d = ParseDouble(a)) userTemp_.push_back(*d);
    }
    return Ok(";");
  }
  if (word == "CNTR_TEMP?") {
    // The suffix is 2 when the first USERTEMP item is nonzero and 1 otherwise, including when the
    // list is empty.
    const bool user = !userTemp_.empty() && userTemp_.front() != 0;
    return Ok(FormatG(TemperatureLocked(now)) + (user ? ",2;" : ",1;"));
  }
  if (word == "$REDIR") {
    if (args.size() < 3 || platform::ToUpperAscii(args[0]) != "TEMP") return Refused("$redir temp name mode");
    // The name in args[1] is ignored. A nonzero mode turns redirection on; zero or an unparsable
    // mode turns it off.
    redirected_ = ParseDouble(args[2]).value_or(0) != 0;
    return Ok(";");
  }
  if (word == "LINE?") return Ok("60;");
  if (word == "$LIMITS?") {
    if (args.size() < 2) return Refused("$LIMITS? FIELD|TEMP 1|2");
    const std::string what = platform::ToUpperAscii(args[0]);
    // Only the exact text "1" selects the first set; any other text selects the second.
    const bool first = args[1] == "1";
    if (what == "FIELD") {
      // The first FIELD set is -max, max, max; the second is the minimum and maximum rate.
      return Ok(first ? Join({-magnetMax_, magnetMax_, magnetMax_}) : Join({magnetRateMin_, magnetRateMax_}));
    }
    if (what == "TEMP") return Ok(Join(first ? limitsTemp1_ : limitsTemp2_));
    return Refused("$LIMITS? FIELD|TEMP 1|2");
  }
  if (word == "$LIMITS") {
    if (args.size() < 3 || platform::ToUpperAscii(args[0]) != "TEMP") return Refused("$LIMITS TEMP 1|2 values");
    std::vector<double> values;
    // The values start at args[2], and one bad value refuses the whole command before anything
    // changes.
    for (std::size_t i = 2; i < args.size(); ++i) {
      auto d = ParseDouble(args[i]);
      if (!d) return Refused("$LIMITS values must be numbers");
      values.push_back(*d);
    }
    (args[1] == "1" ? limitsTemp1_ : limitsTemp2_) = values;
    // Only set 1 with at least two values moves the limits that TEMP and SetTemperature enforce;
    // set 2 changes only what the query reports.
    if (args[1] == "1" && values.size() >= 2) {
      tempMin_ = values[0];
      tempMax_ = values[1];
    }
    return Ok(";");
  }
  if (word.back() == '?') {
    // The query's name without "?" is looked up among the settings that Command stored for unknown
    // words.
    auto it = stored_.find(word.substr(0, word.size() - 1));
    if (it == stored_.end()) return Refused("Unknown query " + word);
    return Ok(it->second + ";");
  }
  // Stored by the caller, which still has the original text.
  return ControllerReply{false, ";", -1, {}};
}

}  // namespace sorbex::sim

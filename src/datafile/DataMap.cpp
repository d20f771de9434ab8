/*
 * Reads data-map files into kQMapChannels channel entries per map and turns bus reads of those
 * channels into row texts. ParseDataMap turns a file's CHANNEL lines into a ParsedMap, and
 * LoadDataMap swaps that into one of the three MapSets. Readers call Snapshot and work on a shared
 * immutable set, while every setter goes through Modify, which copies, changes and swaps the set
 * under lock_. GetCanMapData reads each selected channel through the SdoReader, and RenderMapValue
 * formats the bytes by the channel's type. A failed read blocks that channel for ten seconds
 * through blockTimer_, and LoadDataMap resets those blocks.
 */
#include "datafile/DataMap.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "datafile/CsvText.h"
#include "datafile/DatafileFiles.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace {

// Pairs a map file's type name with its DataMapType code; DataTypeFromName searches kTypeNames in
// order.
struct TypeName {
  const char* name;
  std::int32_t code;
};
constexpr TypeName kTypeNames[] = {{"S8", kTypeS8},   {"S16", kTypeS16}, {"S32", kTypeS32}, {"U8", kTypeU8},
                                   {"U16", kTypeU16}, {"U32", kTypeU32}, {"FLT", kTypeFlt}, {"DBL", kTypeDbl},
                                   {"STR", kTypeStr}, {"HEX", kTypeHex}};

// Decimal, or hexadecimal after "$" (or "0x").
std::optional<std::int32_t> ParseMapInteger(std::string_view text) {
  const std::string t = platform::Trim(text);
  std::string_view hex;
  // "$1F" and "0x1F" both hand "1F" to ParseHex32; any other text goes to ParseInt32 as decimal.
  if (t.starts_with('$')) {
    hex = std::string_view(t).substr(1);
  } else if (t.starts_with("0x") || t.starts_with("0X")) {
    hex = std::string_view(t).substr(2);
  } else {
    return platform::ParseInt32(t);
  }
  // An empty digit part ("$" alone) or any non-hex character rejects the field before ParseHex32
  // sees it.
  if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return std::nullopt;
  const auto v = platform::ParseHex32(hex);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// Node and Index must be at least 1 and the type known (kTypeNone fails); SubIndex may be 0.
bool ValidEntry(const TDataMap& e) { return e.Node >= 1 && e.Index >= 1 && e.SubIndex >= 0 && e.DataType >= 1; }

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t v = 0;
  // Byte 0 is least significant: the loop runs from the last byte down, so {0x34, 0x12} gives
  // 0x1234. Callers pass at most eight bytes.
  for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

// NaN and infinities give an empty text, the same as an unusable length.
std::string Number(double v) { return std::isfinite(v) ? platform::FormatG(v) : std::string(); }

}  // namespace

std::int32_t DataTypeFromName(std::string_view name) {
  // The name is trimmed and upper-cased first, so " flt" matches "FLT".
  const std::string upper = platform::ToUpperAscii(platform::Trim(name));
  for (const auto& t : kTypeNames) {
    if (upper == t.name) return t.code;
  }
  return kTypeNone;
}

ParsedMap ParseDataMap(const std::vector<std::string>& lines) {
  ParsedMap parsed;
  for (const std::string& line : lines) {
    // Only lines starting with CHANNEL, in any case, are looked at; all others are skipped without
    // being reported.
    if (!platform::ToUpperAscii(line).starts_with("CHANNEL")) continue;
    const std::size_t eq = line.find('=');
    // The channel number lies between "CHANNEL" and the first "=": "Channel3=..." gives "3". A
    // line with no "=" parses as channel 0 and is reported invalid, so the split below never runs
    // without an "=".
    const std::string number = eq == std::string::npos ? "0" : line.substr(7, eq - 7);
    const auto channel = platform::ParseInt32(number.empty() ? "0" : number);
    // A channel outside 1..kQMapChannels is reported but changes no slot.
    if (!channel || *channel < 1 || *channel > kQMapChannels) {
      parsed.invalidLines.push_back(line);
      continue;
    }
    // Four fields, each ended by a comma after its first character; the rest is the description.
    TDataMap entry;
    std::string_view rest = std::string_view(line).substr(eq + 1);
    std::array<std::string, 4> fields;
    bool complete = true;
    for (auto& field : fields) {
      const std::size_t comma = rest.find(',');
      // Fewer than four commas leave the entry incomplete, so a line with only three fields is
      // invalid even when it has no description.
      if (comma == std::string_view::npos || comma == 0) {
        complete = false;
        break;
      }
      field = std::string(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    bool valid = complete;
    if (valid) {
      const auto node = ParseMapInteger(fields[0]);
      const auto index = ParseMapInteger(fields[1]);
      const auto sub = ParseMapInteger(fields[2]);
      valid = node && index && sub;
      if (valid) {
        entry.Node = *node;
        entry.Index = *index;
        entry.SubIndex = *sub;
        // An unknown type name gives kTypeNone, which ValidEntry rejects.
        entry.DataType = DataTypeFromName(fields[3]);
        // The description is everything after the fourth comma, untrimmed and possibly empty; any
        // commas in it stay.
        entry.Description = std::string(rest);
        valid = ValidEntry(entry);
      }
    }
    // Every line with a valid channel number sets its slot: a later line for the same channel
    // replaces an earlier one, and an invalid line clears the slot back to an undefined entry.
    auto& slot = parsed.channels[static_cast<std::size_t>(*channel - 1)];
    if (valid) {
      slot = entry;
    } else {
      slot = TDataMap{};
      parsed.invalidLines.push_back(line);
    }
  }
  // mapping is true when at least one channel ends up with a node.
  for (const auto& c : parsed.channels) parsed.mapping = parsed.mapping || c.Node > 0;
  return parsed;
}

std::string RenderMapValue(std::int32_t dataType, const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = bytes.size();
  // The integer types accept 1, 2 or 4 bytes whatever their name says, so an S8 channel read as 4
  // bytes still renders.
  const bool intWidth = n == 1 || n == 2 || n == 4;
  switch (dataType) {
    case kTypeS8:
    case kTypeS16:
    case kTypeS32:
      if (!intWidth) return {};
      // The S types are read as unsigned: bytes {0xFE, 0xFF} give 65534.
      return Number(static_cast<double>(LittleEndian(bytes)));
    case kTypeU8:
    case kTypeU16:
    case kTypeU32: {
      if (!intWidth) return {};
      const std::uint64_t raw = LittleEndian(bytes);
      const unsigned bits = static_cast<unsigned>(n * 8);
      const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
      // Sign extension at the read width: for {0xFE, 0xFF}, raw 0xFFFE ^ 0x8000 = 0x7FFE = 32766,
      // and minus 32768 that gives -2.
      const auto value = static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
      return Number(static_cast<double>(value));
    }
    case kTypeFlt:
    case kTypeDbl:
      // The width chooses the format, not the type: four bytes are a float and eight a double for
      // both FLT and DBL.
      if (n == 4) {
        const auto raw = static_cast<std::uint32_t>(LittleEndian(bytes));
        float f = 0;
        std::memcpy(&f, &raw, sizeof f);
        return Number(static_cast<double>(f));
      }
      if (n == 8) {
        const std::uint64_t raw = LittleEndian(bytes);
        double d = 0;
        std::memcpy(&d, &raw, sizeof d);
        return Number(d);
      }
      return {};
    case kTypeStr: {
      // Strings longer than 244 bytes render as empty; the text stops at the first zero byte and
      // passes through CleanText inside single quotes.
      if (n > 244) return {};
      std::string text;
      for (std::uint8_t b : bytes) {
        if (b == 0) break;
        text += static_cast<char>(b);
      }
      return "'" + CleanText(text) + "'";
    }
    case kTypeHex: {
      if (n > 244) return {};
      std::string text = "'";
      // Each byte becomes two hex digits with no separator, and the whole dump is quoted; more
      // than 244 bytes gives an empty text.
      for (std::uint8_t b : bytes) text += platform::FormatHex(b, 2, true);
      return text + "'";
    }
    default:
      return {};
  }
}

DataMaps::DataMaps() {
  // Every map starts with an empty set, so Snapshot never hands out a null pointer.
  for (auto& m : maps_) m = std::make_shared<const MapSet>();
}

void DataMaps::SetDataFolder(const std::string& folder) {
  std::lock_guard lock(lock_);
  // dataFolder_ is read only under lock_, in LoadDataMap.
  dataFolder_ = folder;
}

void DataMaps::ApplySystemData(const services::TSystemData& data) {
  for (int map = 0; map < kMapCount; ++map) {
    const auto i = static_cast<std::size_t>(map);
    // Only file and flags are taken; the channels stay until LoadDataMap is called.
    SetFileAndFlags(map, data.DataMapFile[i], data.DataMapFlags[i]);
  }
  SetGlobalQmap(data.bGlobalQmap);
}

std::shared_ptr<const MapSet> DataMaps::Snapshot(int map) const {
  // A map outside 0..2 gets a fresh empty set (mapping false) instead of null. The lock covers
  // only the pointer copy, and the caller keeps a set that no later change alters.
  if (map < 0 || map >= kMapCount) return std::make_shared<const MapSet>();
  std::lock_guard lock(lock_);
  return maps_[static_cast<std::size_t>(map)];
}

bool DataMaps::Mapping(int map) const { return Snapshot(map)->mapping; }

std::array<std::string, kQMapChannels> DataMaps::ChannelNames(int map) const {
  std::array<std::string, kQMapChannels> names{};
  const auto snap = Snapshot(map);
  if (!snap->mapping) return names;
  for (std::size_t c = 0; c < names.size(); ++c) {
    // Channels without a node keep an empty name.
    if (snap->channels[c].Node > 0) names[c] = snap->channels[c].Description;
  }
  return names;
}

template <typename F>
void DataMaps::Modify(int map, F&& change) {
  if (map < 0 || map >= kMapCount) return;
  std::lock_guard lock(lock_);
  // Copy on write: the current set is copied, changed and swapped in, so snapshots already handed
  // out keep their old contents, and changes to one map are serialized by lock_.
  auto next = std::make_shared<MapSet>(*maps_[static_cast<std::size_t>(map)]);
  change(*next);
  maps_[static_cast<std::size_t>(map)] = std::move(next);
}

void DataMaps::SetFile(int map, const std::string& file) {
  Modify(map, [&](MapSet& m) { m.file = file; });
}

void DataMaps::SetFlags(int map, std::uint32_t flags) {
  Modify(map, [&](MapSet& m) { m.flags = flags; });
}

void DataMaps::SetMapping(int map, bool mapping) {
  Modify(map, [&](MapSet& m) { m.mapping = mapping; });
}

void DataMaps::SetFileAndFlags(int map, const std::string& file, std::uint32_t flags) {
  Modify(map, [&](MapSet& m) {
    m.file = file;
    m.flags = flags;
  });
}

void DataMaps::Clear(int map) {
  // Resets file, flags, mapping and channels; the block timers are left as they are.
  Modify(map, [](MapSet& m) { m = MapSet{}; });
}

int DataMaps::LoadDataMap(int map, const MapReports& reports) {
  if (map < 0 || map >= kMapCount) return -1;
  // The file name comes from a snapshot and is resolved under lock_, the only place dataFolder_ is
  // read.
  std::string file = Snapshot(map)->file;
  {
    std::lock_guard lock(lock_);
    file = ResolveDataPath(file, dataFolder_);
  }
  std::string content;
  // An empty name counts as ENOENT without touching the file system; ReadWholeFile refuses
  // anything but a regular file.
  const int rc = file.empty() ? ENOENT : ReadWholeFile(file, content);
  const std::vector<std::string> lines = SplitLines(content);
  ParsedMap parsed;
  // On any failure parsed stays empty, so the swap below leaves no channels and mapping false,
  // while file and flags are kept.
  if (rc == 0 && !lines.empty()) parsed = ParseDataMap(lines);
  // Nothing of an earlier file survives, whether or not this one could be read.
  Modify(map, [&](MapSet& m) {
    m.channels = parsed.channels;
    m.mapping = parsed.mapping;
  });
  // Blocks set for the earlier channels are dropped, so every new channel is read at once.
  for (auto& timer : blockTimer_[static_cast<std::size_t>(map)]) timer.store(0);
  if (rc != 0 || lines.empty()) return -1;

  for (const std::string& line : parsed.invalidLines) {
    // Each invalid line goes to the status report at level 1, for the sequence map too.
    if (reports.status) reports.status(1, "QMAP entry invalid: " + CleanText(line));
  }
  int count = static_cast<int>(parsed.invalidLines.size());
  // The sequence map reports invalid lines only to the log: it returns 0 and raises no warning
  // box.
  if (map == kSequenceMap) return 0;
  if (count > 0 && reports.warningBox) {
    reports.warningBox("QMAP file " + std::filesystem::path(file).filename().string() +
                       " has invalid QMAP entries, see log.");
  }
  // For example, two bad lines in the interactive map return 2 and raise one box naming the file
  // without its folder.
  return count;
}

void DataMaps::SelectMapForRun(int map, const std::string& file, std::uint32_t qmapFlags, const MapReports& reports) {
  if (file.empty()) return;
  Modify(map, [&](MapSet& m) {
    // mapping is dropped before the load, so while the global map is on, this map stays unmapped
    // and only its file changes.
    m.mapping = false;
    m.file = file;
  });
  if (!GlobalQmap()) LoadDataMap(map, reports);
  // The run's flags are set after the load, and they are set even when no load happened.
  SetFlags(map, qmapFlags);
}

void DataMaps::GetCanMapData(int map, std::array<std::string, kQMapChannels>& texts, const SdoReader& reader,
                             bool simulated) {
  // Every text starts empty, so skipped, blocked and unreadable channels leave empty cells.
  for (auto& t : texts) t.clear();
  if (map < 0 || map >= kMapCount) return;
  // With the global map on, its channels, flags and timers are used whatever map is passed.
  if (GlobalQmap()) map = kGlobalMap;
  const auto snap = Snapshot(map);
  const std::uint32_t flags = snap->flags;
  auto& timers = blockTimer_[static_cast<std::size_t>(map)];
  for (int c = 1; c <= kQMapChannels; ++c) {
    const auto i = static_cast<std::size_t>(c - 1);
    const TDataMap& ch = snap->channels[i];
    // A channel is read only when it has a node and its flag bit is set: flags 0x5 select channels
    // 1 and 3.
    if (ch.Node <= 0 || (flags & (std::uint32_t{1} << i)) == 0) continue;
    // A blocked channel stays empty; the call that finds its time over clears the block.
    if (const std::int64_t until = timers[i].load(); until != 0) {
      // The call that clears the block still skips the channel; it is read again on the next call.
      if (platform::MsClock() > until) timers[i].store(0);
      continue;
    }
    if (simulated) {
      texts[i] = std::to_string(c);
      continue;
    }
    std::vector<std::uint8_t> bytes;
    // An empty reader counts as a failed read, and a failure blocks the channel for 10000 ms of
    // MsClock.
    if (!reader || !reader(ch.Node, ch.Index, ch.SubIndex, bytes)) {
      timers[i].store(platform::MsClock() + 10000);
      continue;
    }
    texts[i] = RenderMapValue(ch.DataType, bytes);
  }
}

void DataMaps::ReadMappedData(int map, std::array<std::string, kQMapChannels>& texts, const SdoReader& reader,
                              bool simulated) {
  // The redirect comes before Mapping so that the global map's mapping decides; a map outside 0..2
  // has no mapping and leaves texts untouched.
  if (GlobalQmap()) map = kGlobalMap;
  if (Mapping(map)) GetCanMapData(map, texts, reader, simulated);
}

}  // namespace sorbex::datafile

// Map files, rendering of the bytes read, blocked channels, and the window models.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "DatafileFixture.h"
#include "datafile/MapWindowModels.h"

namespace sorbex::datafile::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds a type code, the bytes as read, and the text expected from RenderMapValue.
struct RenderCase {
  const char* name;
  std::int32_t type;
  Bytes bytes;
  std::string text;
  friend void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }
};

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, BytesAreLittleEndianAndRenderedByType) {
  EXPECT_EQ(RenderMapValue(GetParam().type, GetParam().bytes), GetParam().text);
}

// Bytes are little-endian, so {01,02,00,00} is 0x0201, which is 513. An integer takes its width
// from the read length: one byte under S32 still gives "7", but three bytes fit no width and give
// "". Floats need four or eight bytes, and NaN gives "". Strings are single-quoted, stop at NUL,
// and turn CR and LF into spaces while keeping commas and double quotes. Hex is upper case in
// quotes. 245 string bytes give "".
INSTANTIATE_TEST_SUITE_P(
    Types, RenderTest,
    ::testing::Values(RenderCase{"U16_FFFF_IsMinusOne", kTypeU16, {0xFF, 0xFF}, "-1"},
                      RenderCase{"S16_FFFF_Is65535", kTypeS16, {0xFF, 0xFF}, "65535"},
                      RenderCase{"S32_LittleEndian", kTypeS32, {0x01, 0x02, 0x00, 0x00}, "513"},
                      RenderCase{"U32_Negative", kTypeU32, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"},
                      RenderCase{"U8_HighBit", kTypeU8, {0x80}, "-128"},
                      RenderCase{"WidthByReadLength", kTypeS32, {0x07}, "7"},
                      RenderCase{"ThreeBytesFitNoWidth", kTypeS16, {1, 2, 3}, ""},
                      RenderCase{"Float4", kTypeFlt, {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
                      RenderCase{"Double8", kTypeFlt, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, "0.1"},
                      RenderCase{"FloatBadLength", kTypeDbl, {0, 0}, ""},
                      RenderCase{"FloatNaNIsEmpty", kTypeFlt, {0x00, 0x00, 0xC0, 0x7F}, ""},
                      RenderCase{"StringStopsAtNul", kTypeStr, {'a', 'b', 0, 'c'}, "'ab'"},
                      RenderCase{"StringControlsBlank", kTypeStr, {'a', ',', '"', '\r', '\n', 'b'}, "'a,\"  b'"},
                      RenderCase{"Hex", kTypeHex, {0x01, 0xAB}, "'01AB'"},
                      RenderCase{"StringTooLong", kTypeStr, Bytes(245, 'x'), ""},
                      RenderCase{"UnknownType", kTypeNone, {1}, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// channel 0 means the line must define no channel. invalid means exactly one line must be reported
// as invalid.
struct ParseCase {
  const char* name;
  std::string line;
  int channel;  // 0: no channel defined
  TDataMap entry;
  bool invalid;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, OneLine) {
  const ParseCase& c = GetParam();
  // The leading "; comment" line must count neither as a channel nor as an invalid line.
  const ParsedMap parsed = ParseDataMap({"; comment", c.line});
  EXPECT_EQ(parsed.invalidLines.size(), c.invalid ? 1u : 0u);
  for (int ch = 1; ch <= kQMapChannels; ++ch) {
    const TDataMap& got = parsed.channels[static_cast<std::size_t>(ch - 1)];
    if (ch != c.channel) {
      EXPECT_EQ(got.Node, 0) << "channel " << ch;
      continue;
    }
    EXPECT_EQ(got.Node, c.entry.Node);
    EXPECT_EQ(got.Index, c.entry.Index);
    EXPECT_EQ(got.SubIndex, c.entry.SubIndex);
    EXPECT_EQ(got.DataType, c.entry.DataType);
    EXPECT_EQ(got.Description, c.entry.Description);
  }
  // mapping must be true exactly when the line defined a channel.
  EXPECT_EQ(parsed.mapping, c.channel != 0);
}

// Keys and types are case-insensitive, and "$" marks hex. The description is everything after the
// fourth comma, commas included. Channel 17, a missing "=", a non-number, an unknown type, a
// missing field, subindex -1 and node 0 all define nothing and count as invalid.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTest,
    ::testing::Values(
        ParseCase{"LowerCaseKeyAndType", "channel3=2,24577,1,flt,Coil Temp", 3, {2, 24577, 1, kTypeFlt, "Coil Temp"}, false},
        ParseCase{"HexWithDollar", "CHANNEL16=$7F,$6001,$0A,U16,Hex", 16, {127, 0x6001, 10, kTypeU16, "Hex"}, false},
        ParseCase{"DescriptionWithCommaKeptAsRead", "CHANNEL1=2,100,0,DBL,Temp, coil", 1, {2, 100, 0, kTypeDbl, "Temp, coil"}, false},
        ParseCase{"Channel17", "CHANNEL17=2,24577,1,FLT,X", 0, {}, true},
        ParseCase{"NoEquals", "CHANNEL 2,24577,1,FLT,X", 0, {}, true},
        ParseCase{"BadIntegerSkipped", "CHANNEL2=two,24577,1,FLT,X", 0, {}, true},
        ParseCase{"UnknownTypeInvalid", "CHANNEL2=2,24577,1,F32,X", 0, {}, true},
        ParseCase{"MissingFieldInvalid", "CHANNEL2=2,24577,1", 0, {}, true},
        ParseCase{"NegativeSubIndex", "CHANNEL2=2,24577,-1,FLT,X", 0, {}, true},
        ParseCase{"NodeZero", "CHANNEL2=0,24577,1,FLT,X", 0, {}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Reports sends status lines into status_ and message boxes into boxes_, so each test can count
// both.
class DataMapsTest : public DatafileFixture {
 protected:
  MapReports Reports() {
    return {[this](int level, const std::string& t) { status_.emplace_back(level, t); },
            [this](const std::string& t) { boxes_.push_back(t); }};
  }
  // Writes the file, points the map at it and returns LoadDataMap's result.
  int Load(int map, const std::string& name, const std::string& content) {
    WriteText(Path(name), content);
    maps_.SetFile(map, Path(name));
    return maps_.LoadDataMap(map, Reports());
  }
  std::vector<std::string> boxes_;
};

// The result counts the two bad lines, and the good line still loads. Each bad line gives one
// status line, but the file gives only one box.
TEST_F(DataMapsTest, BadLinesAreReportedAndSkippedTheRestLoads) {
  EXPECT_EQ(Load(kInteractiveMap, "m.qmap",
                 "CHANNEL1=2,$6001,1,FLT,Good\r\nCHANNEL2=x,1,1,FLT,Bad\r\nCHANNEL17=2,1,1,FLT,Far\r\n"),
            2);
  const auto snap = maps_.Snapshot(kInteractiveMap);
  EXPECT_TRUE(snap->mapping);
  EXPECT_EQ(snap->channels[0].Description, "Good");
  ASSERT_EQ(status_.size(), 2u);
  EXPECT_EQ(status_[0], (std::pair<int, std::string>{1, "QMAP entry invalid: CHANNEL2=x,1,1,FLT,Bad"}));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "QMAP file m.qmap has invalid QMAP entries, see log.");
}

// On the interactive map a subindex of -1 counts as 1 and shows a box. On the sequence map it only
// adds a status line.
TEST_F(DataMapsTest, OnlyChannelWithSubIndexMinusOne) {
  EXPECT_EQ(Load(kInteractiveMap, "m.qmap", "CHANNEL1=2,24577,-1,FLT,X\r\n"), 1);
  EXPECT_FALSE(maps_.Mapping(kInteractiveMap));
  EXPECT_EQ(boxes_.size(), 1u);
  // The sequence map reports the line but counts nothing and shows no box.
  EXPECT_EQ(Load(kSequenceMap, "s.qmap", "CHANNEL1=2,24577,-1,FLT,X\r\n"), 0);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(status_.size(), 2u);
}

TEST_F(DataMapsTest, ANewMapFileLeavesNoChannelOfThePreviousOne) {
  ASSERT_EQ(Load(kInteractiveMap, "a.qmap", "CHANNEL1=2,1,1,FLT,A1\r\nCHANNEL5=2,5,1,FLT,A5\r\n"), 0);
  ASSERT_EQ(Load(kInteractiveMap, "b.qmap", "CHANNEL2=3,2,0,U8,B2\r\n"), 0);
  const auto names = maps_.ChannelNames(kInteractiveMap);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], i == 1 ? "B2" : "") << i;
  // A file that cannot be read leaves no channel either.
  maps_.SetFile(kInteractiveMap, Path("missing.qmap"));
  EXPECT_EQ(maps_.LoadDataMap(kInteractiveMap, Reports()), -1);
  EXPECT_FALSE(maps_.Mapping(kInteractiveMap));
  EXPECT_EQ(maps_.Snapshot(kInteractiveMap)->channels[1].Node, 0);
}

// The map file is stored relative ("maps/global.qmap") and is resolved against the folder given to
// SetDataFolder when LoadDataMap runs.
TEST_F(DataMapsTest, SettingsAndRelativeNames) {
  services::TSystemData data;
  data.DataMapFile[kGlobalMap] = "maps/global.qmap";
  data.DataMapFlags[kGlobalMap] = 0b1;
  data.bGlobalQmap = true;
  maps_.ApplySystemData(data);
  maps_.SetDataFolder(dir_.string());
  std::filesystem::create_directories(dir_ / "maps");
  WriteText(Path("maps/global.qmap"), "CHANNEL1=2,1,1,FLT,G\r\n");
  EXPECT_EQ(maps_.LoadDataMap(kGlobalMap, Reports()), 0);
  EXPECT_TRUE(maps_.GlobalQmap());
  EXPECT_EQ(maps_.ChannelNames(kGlobalMap)[0], "G");
}

// The cases are map index 3, a map with no file, an empty file and a named pipe. Each must return
// -1.
TEST_F(DataMapsTest, LoadRefusals) {
  EXPECT_EQ(maps_.LoadDataMap(3, Reports()), -1);
  EXPECT_EQ(maps_.LoadDataMap(kInteractiveMap, Reports()), -1);  // no file
  EXPECT_EQ(Load(kInteractiveMap, "empty.qmap", ""), -1);
  // Opening a named pipe for reading blocks until a writer appears, so this checks that the load
  // refuses it instead.
  ASSERT_EQ(::mkfifo(Path("pipe.qmap").c_str(), 0600), 0);
  maps_.SetFile(kInteractiveMap, Path("pipe.qmap"));
  EXPECT_EQ(maps_.LoadDataMap(kInteractiveMap, Reports()), -1);  // refused, no hang
}

// With the global map forced, both run maps read the global channels under the global flags. 0b10
// enables only channel 2, so the interactive map's own channel 3 stays empty.
TEST_F(DataMapsTest, GlobalMapServesInteractiveAndSequenceRuns) {
  Load(kGlobalMap, "g.qmap", "CHANNEL1=2,1,1,FLT,G1\r\nCHANNEL2=2,2,1,FLT,G2\r\n");
  Load(kInteractiveMap, "i.qmap", "CHANNEL3=2,3,1,FLT,I3\r\n");
  maps_.SetFlags(kGlobalMap, 0b10);
  maps_.SetFlags(kInteractiveMap, 0b100);
  maps_.SetGlobalQmap(true);
  for (int map : {kInteractiveMap, kSequenceMap}) {
    std::array<std::string, kQMapChannels> texts;
    maps_.ReadMappedData(map, texts, {}, true);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "2");
    EXPECT_EQ(texts[2], "");
  }
}

// The failure happens at time 0. At 9999 channel 1 is still blocked: only channel 2 is read (calls
// is 1), and the stale text is cleared. At 10001 the call that lifts the block does not read. Only
// the next call reads again and renders {FF,FF} as "-1".
TEST_F(DataMapsTest, AFailedReadBlocksTheChannelForTenSecondsWithEmptyCells) {
  Load(kSequenceMap, "s.qmap", "CHANNEL1=2,1,1,U16,A\r\nCHANNEL2=2,2,1,U16,B\r\n");
  maps_.SetFlags(kSequenceMap, 0b11);
  int calls = 0;
  bool fail = true;
  SdoReader reader = [&](int, int index, int, std::vector<std::uint8_t>& bytes) {
    ++calls;
    if (index == 1 && fail) return false;
    bytes = {0xFF, 0xFF};
    return true;
  };
  std::array<std::string, kQMapChannels> texts;
  maps_.ReadMappedData(kSequenceMap, texts, reader, false);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "-1");
  fail = false;
  calls = 0;
  platform_.clock().Advance(9999);
  texts[0] = "stale";
  maps_.ReadMappedData(kSequenceMap, texts, reader, false);
  EXPECT_EQ(texts[0], "");  // blocked: empty, not a stale buffer
  EXPECT_EQ(calls, 1);
  platform_.clock().Advance(2);
  maps_.ReadMappedData(kSequenceMap, texts, reader, false);
  EXPECT_EQ(texts[0], "");  // the call that ends the block does not read
  maps_.ReadMappedData(kSequenceMap, texts, reader, false);
  EXPECT_EQ(texts[0], "-1");
}

// Without a loaded map the array passed in is left as it was.
TEST_F(DataMapsTest, WithoutMappingReadMappedDataLeavesTheTexts) {
  std::array<std::string, kQMapChannels> texts;
  texts[0] = "kept";
  maps_.ReadMappedData(kInteractiveMap, texts, {}, true);
  EXPECT_EQ(texts[0], "kept");
}

// SelectMapForRun records the file and flags and loads the map. After SetGlobalQmap(true) the test
// expects it only to record the file, leaving mapping false.
TEST_F(DataMapsTest, SelectingAMapForARun) {
  WriteText(Path("run.qmap"), "CHANNEL4=2,1,1,FLT,R4\r\n");
  maps_.SelectMapForRun(kSequenceMap, Path("run.qmap"), 0b1000, Reports());
  auto snap = maps_.Snapshot(kSequenceMap);
  EXPECT_TRUE(snap->mapping);
  EXPECT_EQ(snap->flags, 0b1000u);
  EXPECT_EQ(snap->file, Path("run.qmap"));
  // With the global map forced the file is only recorded.
  maps_.Clear(kSequenceMap);
  maps_.SetGlobalQmap(true);
  maps_.SelectMapForRun(kSequenceMap, Path("run.qmap"), 1, Reports());
  snap = maps_.Snapshot(kSequenceMap);
  EXPECT_FALSE(snap->mapping);
  EXPECT_EQ(snap->file, Path("run.qmap"));
}

// ---- the windows' logic ----

TEST(ChannelMaskTest, BoxesByName) {
  // A checked "CheckBoxNN" with NN from 1 to 16 sets bit NN-1, so 01 and 16 give 0x8001. Unchecked
  // boxes, non-numeric names, 00 and other names add nothing.
  std::vector<CheckBox> boxes = {{"CheckBox01", "", true}, {"CheckBox16", "", true}, {"CheckBox03", "", false},
                                 {"CheckBoxXY", "", true}, {"CheckBox00", "", true}, {"Other", "", true}};
  EXPECT_EQ(ChannelMaskFromBoxes(boxes), 0x8001u);
  EXPECT_EQ(PlatformDataFlags(services::PlatformFamily::Kelvra), 0x2000007u);
  EXPECT_EQ(PlatformDataFlags(services::PlatformFamily::Tamrix), 7u);
  EXPECT_EQ(PlatformDataFlags(services::PlatformFamily::None), 0u);
}

// Described channels take their description as caption, and the others show "Channel n". Ok turns
// the checked boxes into the map's flags, here bit 1 for box 2.
TEST_F(DataMapsTest, MapWindowShowsDescriptionsAndSetsFlags) {
  MapWindowModel window(maps_, Reports());
  WriteText(Path("w.qmap"), "CHANNEL2=2,1,1,FLT,Coil T\r\n");
  EXPECT_TRUE(window.SelectMapFile(Path("w.qmap")));
  EXPECT_EQ(window.CheckBoxList[1].caption, "Coil T");
  EXPECT_EQ(window.CheckBoxList[0].caption, "Channel 1");
  window.CheckBoxList[1].checked = true;
  window.Ok();
  EXPECT_EQ(maps_.Snapshot(kInteractiveMap)->flags, 0b10u);
  // The callback answers the confirmation prompt. It agrees only to a prompt that starts with the
  // unselect text, and the file and mapping are then cleared.
  window.UnselectMapFile([](const std::string& q) { return q.starts_with("Unselect QMap file "); });
  EXPECT_EQ(maps_.Snapshot(kInteractiveMap)->file, "");
  EXPECT_FALSE(maps_.Mapping(kInteractiveMap));
}

// Ok on a fresh window returns the default set, bits 0, 1, 2, 19 and 25. CheckboxFromDataflags
// maps bit n to box n up to bit 29. Boxes 0 and 25 stay checked even when their bits are absent.
TEST(PlatformWindowTest, FlagsReachAllThirtyBoxesAndAlwaysOnStays) {
  PlatformWindowModel window;
  EXPECT_EQ(window.Ok(), (1u << 0) | (1u << 1) | (1u << 2) | (1u << 19) | (1u << 25));
  window.CheckboxFromDataflags((1u << 3) | (1u << 20) | (1u << 29));
  EXPECT_TRUE(window.CheckBoxList[3].checked);
  EXPECT_TRUE(window.CheckBoxList[20].checked);  // bit 20: box 21, beyond the first sixteen
  EXPECT_TRUE(window.CheckBoxList[29].checked);
  EXPECT_TRUE(window.CheckBoxList[0].checked);  // always on
  window.CheckboxFromDataflags(0);
  EXPECT_FALSE(window.CheckBoxList[20].checked);
  EXPECT_TRUE(window.CheckBoxList[25].checked);
}

}  // namespace
}  // namespace sorbex::datafile::test

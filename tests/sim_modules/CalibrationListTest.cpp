/*
 * Tests the calibration lists that the simulated slave serves through three objects: kControl
 * selects a list on subindex 2 and reports a missing list on subindex 1 and a busy list on
 * subindex 3, kCursor steps through the entries, and kValue returns each entry's value. The
 * fixture's Walk replays the upload sequence: rewind the cursor, then read name, type and value
 * and step on until subindex 1 reports kEnd. The tests cover a round trip of every entry type, a
 * busy period after selection, a list that never gets ready, a selection that stalls past the
 * master time-out, and a list that was never set.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SlaveFixture.h"
#include "cancomm/SdoAbort.h"

namespace sorbex::sim::modules::test {
namespace {

namespace abort = cancomm::abort;

class CalibrationListTest : public SlaveFixture {
 protected:
  static constexpr std::uint16_t kControl = CalibrationLists::kControl;
  static constexpr std::uint16_t kCursor = CalibrationLists::kCursor;
  static constexpr std::uint16_t kValue = CalibrationLists::kValue;

  std::uint8_t ReadByte(std::uint16_t index, std::uint8_t sub) {
    Bytes out;
    EXPECT_EQ(Read(index, sub, out), ZV_OK);
    // 0xEE is returned when a read yields no bytes, so a failed read does not pass as a real zero;
    // the EXPECT above already records the failure.
    return out.empty() ? 0xEE : out[0];
  }
  // Walks the selected list with the cursor, the way the option uploads it.
  std::vector<CalibrationEntry> Walk() {
    std::vector<CalibrationEntry> entries;
    // Writing 0 to cursor subindex 1 rewinds to the first entry; writing 1 at the end of each pass
    // steps to the next one.
    EXPECT_EQ(Write(kCursor, 1, Bytes{0, 0}), ZV_OK);
    // The guard caps the walk at 300 entries, so a cursor that never reports kEnd ends the test
    // instead of looping forever.
    for (int guard = 0; guard < 300 && ReadByte(kCursor, 1) != CalibrationLists::kEnd; ++guard) {
      CalibrationEntry entry;
      Bytes out;
      EXPECT_EQ(Read(kCursor, 2, out), ZV_OK);
      // The name is cut at the first zero byte; if the reply has none, all of it is kept.
      entry.name.assign(out.begin(), std::find(out.begin(), out.end(), 0));
      entry.type = ReadByte(kCursor, 3);
      // The entry's type is used as the subindex of kValue, so each type is read from its own
      // subindex there.
      EXPECT_EQ(Read(kValue, entry.type, entry.value), ZV_OK);
      entries.push_back(entry);
      EXPECT_EQ(Write(kCursor, 1, Bytes{1, 0}), ZV_OK);
    }
    return entries;
  }
};

bool SameEntries(const std::vector<CalibrationEntry>& a, const std::vector<CalibrationEntry>& b) {
  // The four-iterator std::equal also returns false when the two lists differ in length.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.name == y.name && x.type == y.type && x.value == y.value;
  });
}

TEST_F(CalibrationListTest, EntriesOfEveryTypeReadBackThroughTheCursor) {
  const std::vector<CalibrationEntry> list{
      CalibrationEntry::Unsigned("B1", 1, 200),      CalibrationEntry::Unsigned("W2", 2, 60000),
      CalibrationEntry::Unsigned("L3", 3, 4000000000), CalibrationEntry::Unsigned("B4", 4, 7),
      CalibrationEntry::Unsigned("W5", 5, 513),      CalibrationEntry::Unsigned("L6", 6, 70000),
      CalibrationEntry::Float("GAIN", 1.5f),         CalibrationEntry::Double("OFFSET", -0.125),
      CalibrationEntry::Text("SERIAL", "A123"),      CalibrationEntry::Chars("TAG", "xyz"),
  };
  slave_->SetCalibrationList(1, list);
  // List 2 is set only so that the walk shows it reads the selected list 1 and not another one.
  slave_->SetCalibrationList(2, {CalibrationEntry::Float("OTHER", 2.0f)});
  ASSERT_EQ(Write(kControl, 2, Bytes{1}), ZV_OK);
  EXPECT_EQ(ReadByte(kControl, 3), 0);
  EXPECT_EQ(ReadByte(kControl, 1), 0);
  const std::vector<CalibrationEntry> got = Walk();
  EXPECT_TRUE(SameEntries(got, list));
  ASSERT_EQ(got.size(), list.size());
  float gain = 0;
  // Entry 6 is GAIN; its four value bytes are copied into a float to check that 1.5f comes back
  // unchanged.
  std::memcpy(&gain, got[6].value.data(), 4);
  EXPECT_EQ(gain, 1.5f);
  // Text entries come back with their terminating zero, so "A123" reads as five bytes.
  EXPECT_EQ(got[8].value, (Bytes{'A', '1', '2', '3', 0}));
}

TEST_F(CalibrationListTest, SelectedListIsBusyForAWhile) {
  slave_->SetCalibrationList(1, {CalibrationEntry::Float("GAIN", 1.5f)});
  slave_->SetCalibrationBusyMs(300);
  ASSERT_EQ(Write(kControl, 2, Bytes{1}), ZV_OK);
  EXPECT_EQ(ReadByte(kControl, 3), 1);
  std::uint32_t code = 0;
  Bytes out;
  // While the list is busy, reads through the cursor abort with kDeviceState.
  EXPECT_EQ(Read(kCursor, 2, out, &code), ZV_SDO_ABORTED);
  EXPECT_EQ(code, abort::kDeviceState);
  // Advancing the test clock by the whole 300 ms busy time clears the busy flag on subindex 3.
  platform_.clock().Advance(300);
  EXPECT_EQ(ReadByte(kControl, 3), 0);
  EXPECT_EQ(Walk().size(), 1u);
}

TEST_F(CalibrationListTest, ListThatNeverGetsReadyStaysBusy) {
  slave_->SetCalibrationList(1, {CalibrationEntry::Float("GAIN", 1.5f)});
  // A busy time of -1 means the list never gets ready, so subindex 3 still reads 1 after ten
  // seconds.
  slave_->SetCalibrationBusyMs(-1);
  ASSERT_EQ(Write(kControl, 2, Bytes{1}), ZV_OK);
  platform_.clock().Advance(10'000);
  EXPECT_EQ(ReadByte(kControl, 3), 1);
}

TEST_F(CalibrationListTest, SelectionCanStallTheModulePastTheTimeOut) {
  slave_->SetCalibrationList(1, {CalibrationEntry::Float("GAIN", 1.5f)});
  slave_->SetCalibrationSelectStallMs(1500);
  EXPECT_EQ(Write(kControl, 2, Bytes{1}), ZV_TIMEOUT);  // taken, but not confirmed in time
  Bytes out;
  // The first read still falls inside the 1500 ms stall and times out as well; the next one is
  // answered and shows that list 1 was selected.
  EXPECT_EQ(Read(kControl, 1, out), ZV_TIMEOUT);
  EXPECT_EQ(Read(kControl, 1, out), ZV_OK);
  EXPECT_EQ(out, Bytes{0});
  EXPECT_EQ(ReadByte(kControl, 2), 1);
  EXPECT_EQ(Walk().size(), 1u);
}

TEST_F(CalibrationListTest, MissingListReportsItselfAndIsEmpty) {
  // List 4 was never set: control subindex 1 reads 1 and the cursor is at kEnd straight away.
  ASSERT_EQ(Write(kControl, 2, Bytes{4}), ZV_OK);
  EXPECT_EQ(ReadByte(kControl, 1), 1);
  EXPECT_EQ(ReadByte(kCursor, 1), CalibrationLists::kEnd);
  std::uint32_t code = 0;
  Bytes out;
  EXPECT_EQ(Read(kCursor, 2, out, &code), ZV_SDO_ABORTED);
  EXPECT_EQ(code, abort::kNoData);
  EXPECT_TRUE(Walk().empty());
}

}  // namespace
}  // namespace sorbex::sim::modules::test

// The scan data file's lines and the capture dump.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "locate/ScanFile.h"
#include "platform/TextCodec.h"
#include "tests/support/TestFolderName.h"

namespace sorbex::locate {
namespace {

// Points k = 0..n-1 differ only in time and position: seconds 12.5 + 0.25k and position 10 + k, so
// k = 1 is at 12.75 s and 11 mm. The three phasors are the same in every point.
std::vector<ScanPoint> Points(int n) {
  std::vector<ScanPoint> points;
  for (int k = 0; k < n; ++k) {
    ScanPoint p;
    p.seconds = 12.5 + 0.25 * k;
    p.positionMm = 10 + k;
    p.v = {1e-3, -2e-3};
    p.v2 = {3e-3, 4e-3};
    p.m = {5e-4, 6e-4};
    points.push_back(p);
  }
  return points;
}

TEST(ScanFileTest, HeaderAndRowsInSeconds) {
  ScanFile file;
  file.Begin({.dcScan = true, .amplitude = 1, .frequency = 40, .temperature = 300, .field = 0.5});
  file.AddPass(1000, Points(6), {1, 2, 3, 4, 5, 6}, 10, 0.998);
  const auto& lines = file.Lines();
  // The nine header lines, from "[Header]" to "[Data]" plus one more line, come before the six
  // point rows, so the first row is lines[9].
  ASSERT_EQ(lines.size(), 9u + 6u);
  EXPECT_EQ(lines[0], "[Header]");
  EXPECT_EQ(lines[1], "TITLE,Scan DC data");
  EXPECT_EQ(lines[2].rfind("; ", 0), 0u);
  EXPECT_EQ(lines[3], "INFO,AMPLITUDE,1");
  EXPECT_EQ(lines[4], "INFO,FREQUENCY,40");
  EXPECT_EQ(lines[5], "INFO,TEMPERATURE,300");
  EXPECT_EQ(lines[6], "INFO,FIELD,0.5");
  EXPECT_EQ(lines[7], "[Data]");
  // The second point (k = 1): 1000 + (12.75 − 12.5) = 1000.25, then 0.25 s since the first point
  // and 11 mm. The fit's second value 2 and m follow unscaled, while v and v2 appear ×1000 (1e-3
  // becomes 1). The pass's last two arguments, 10 and 0.998, close the row.
  EXPECT_EQ(lines[10], "1000.25,0.25,11,2,0.0005,0.0006,1,-2,3,4,1,0,10,0.998");
}

TEST(ScanFileTest, APassTooShortToFitLeavesTheFittedCellEmpty) {
  ScanFile file;
  file.Begin({.dcScan = false});
  file.AddPass(0, Points(4), {}, 1, 0);
  EXPECT_EQ(file.Lines()[1], "TITLE,Scan AC data");
  // The last of four points is k = 3: 0.75 s and 13 mm. The empty fitted list leaves its cell
  // blank between the position and m.
  EXPECT_EQ(file.Lines().back(), "0.75,0.75,13,,0.0005,0.0006,1,-2,3,4,1,0,1,0");
}

TEST(ScanFileTest, SavedWholeUnderItsKindsName) {
  const auto dir = std::filesystem::temp_directory_path() / test::TestFolderName("scanfile");
  std::filesystem::create_directories(dir);
  ScanFile file;
  file.Begin({.dcScan = false});
  file.AddPass(0, Points(5), {0, 0, 0, 0, 0}, 1, 0.5);
  ASSERT_TRUE(file.Save(dir.string()));
  std::ifstream in(dir / "ScanDataAC.dat");
  std::string first;
  std::getline(in, first);
  // getline stops at the newline and keeps the carriage return, so the file's lines end in CRLF.
  EXPECT_EQ(first, "[Header]\r");
  // Saving fails both into a folder that does not exist and with an empty path.
  EXPECT_FALSE(file.Save((dir / "missing").string()));
  EXPECT_FALSE(file.Save(""));
  std::filesystem::remove_all(dir);
}

TEST(ScanFileTest, TheCaptureDumpKeepsTheValuesAsReceived) {
  const std::vector<bus::MotorCaptureSample> motor{{1.5, std::bit_cast<std::uint32_t>(0.0125f)}};
  const std::vector<ac::AcCaptureSample> ch1{{1.6, 0.002, 45}};
  const std::vector<ac::AcCaptureSample> ch2{{1.6, 0.003, -10}};
  // The motor's position is written through FormatG of the float it was sent as. Each channel
  // fills only its own columns, leaving the others empty.
  EXPECT_EQ(CaptureDumpText(motor, ch1, ch2),
            "[Data]\r\ntime,z,V,phase,V2,phase2\r\n1.5," + platform::FormatG(0.0125f) + "\r\n1.6,,0.002,45\r\n1.6,,,,0.003,-10\r\n");
}

}  // namespace
}  // namespace sorbex::locate

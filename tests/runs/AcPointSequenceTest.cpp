// The letters of an AC result and the order of a run's amplitude and frequency points.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runs/AcPointSequence.h"

namespace sorbex::runs {
namespace {

// Upper and lower case B, and r, all move to the bottom. W and d do not move. MoveOffsetMm gives
// half the span, positive at the top: a span of 20 gives +10, -10 and 0.
TEST(AcLetters, EachLetterHasItsMove) {
  const std::pair<char, PointMove> cases[] = {
      {'B', PointMove::kBottom}, {'b', PointMove::kBottom}, {'r', PointMove::kBottom}, {'T', PointMove::kTop},
      {'N', PointMove::kCentre}, {'C', PointMove::kCentre}, {'c', PointMove::kCentre}, {'W', PointMove::kNone},
      {'d', PointMove::kNone},
  };
  for (const auto& [letter, move] : cases) EXPECT_EQ(MoveForLetter(letter), move) << letter;
  EXPECT_DOUBLE_EQ(MoveOffsetMm(PointMove::kTop, 20), 10);
  EXPECT_DOUBLE_EQ(MoveOffsetMm(PointMove::kBottom, 20), -10);
  EXPECT_DOUBLE_EQ(MoveOffsetMm(PointMove::kCentre, 20), 0);
}

// The flag adds centre points: method 1 goes from B to CB, and method 5 starts with C and ends
// with c.
TEST(AcLetters, MethodsChooseTheirSequences) {
  EXPECT_EQ(MethodLetters(1, false), "B");
  EXPECT_EQ(MethodLetters(1, true), "CB");
  EXPECT_EQ(MethodLetters(3, false), "BTbrW");
  EXPECT_EQ(MethodLetters(5, true), "CBTbrc");
}

// Records the starting indices, then one pair per successful Advance, so the list holds every
// visited point once.
std::vector<std::pair<std::size_t, std::size_t>> Walk(std::size_t amplitudes, std::size_t frequencies, bool fFirst) {
  ScanIndices indices(amplitudes, frequencies, fFirst);
  std::vector<std::pair<std::size_t, std::size_t>> points{{indices.Amplitude(), indices.Frequency()}};
  while (indices.Advance()) points.emplace_back(indices.Amplitude(), indices.Frequency());
  return points;
}

// When fFirst is true the frequency index changes fastest. When it is false the amplitude index
// does.
TEST(AcScanOrder, ThreeAmplitudesTwoFrequencies) {
  using P = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(Walk(3, 2, true), (P{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  EXPECT_EQ(Walk(3, 2, false), (P{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(Walk(1, 1, true), (P{{0, 0}}));
}

}  // namespace
}  // namespace sorbex::runs

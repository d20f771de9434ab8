#pragma once
// The letters of an AC result's point sequence, where each letter puts the sample, and the order
// in which a run walks its amplitude and frequency lists.
#include <cstddef>
#include <string>

namespace sorbex::runs {

// Where a letter puts the sample before its point.
enum class PointMove {
  kNone,    // "W", "d"
  kCentre,  // "N", "C", "c"
  kTop,     // "T": centre + CoilCC/2
  kBottom,  // "B", "b", "r": centre - CoilCC/2
};

PointMove MoveForLetter(char letter);
// The offset of a move from the sample centre (mm).
double MoveOffsetMm(PointMove move, double coilCC);

// The letters of a method's result: 1 "B" ("CB" after a nulling), 3 "BTbrW", 5 "CBTbrc". An unknown
// method measures as 3.
std::string MethodLetters(int method, bool nulled);

// The amplitude and frequency indices of a run. With frequencyFirst the frequency index moves
// first. Advance returns false when both have wrapped back to 0 (the lists are done).
class ScanIndices {
 public:
  ScanIndices(std::size_t amplitudes, std::size_t frequencies, bool frequencyFirst)
      : amplitudes_(amplitudes == 0 ? 1 : amplitudes),
        frequencies_(frequencies == 0 ? 1 : frequencies),
        frequencyFirst_(frequencyFirst) {}

  std::size_t Amplitude() const { return amplitude_; }
  std::size_t Frequency() const { return frequency_; }
  bool Advance();

 private:
  std::size_t amplitudes_;
  std::size_t frequencies_;
  bool frequencyFirst_;
  std::size_t amplitude_ = 0;
  std::size_t frequency_ = 0;
};

}  // namespace sorbex::runs

/*
 * Maps each sequence letter to a sample move and its offset from the centre, names the letters
 * each AC method measures, and steps a run's amplitude and frequency indices like an odometer.
 */
#include "runs/AcPointSequence.h"

namespace sorbex::runs {

PointMove MoveForLetter(char letter) {
  switch (letter) {
    case 'B':
    case 'b':
    case 'r': return PointMove::kBottom;
    case 'T': return PointMove::kTop;
    case 'N':
    case 'C':
    case 'c': return PointMove::kCentre;
    default: return PointMove::kNone;
  }
}

double MoveOffsetMm(PointMove move, double coilCC) {
  switch (move) {
    case PointMove::kTop: return coilCC / 2;
    case PointMove::kBottom: return -coilCC / 2;
    default: return 0;
  }
}

std::string MethodLetters(int method, bool nulled) {
  switch (method) {
    case 1: return nulled ? "CB" : "B";
    case 5: return "CBTbrc";
    default: return "BTbrW";
  }
}

bool ScanIndices::Advance() {
  auto step = [](std::size_t& index, std::size_t count) {
    // The constructor raises an empty list's count to 1, so the modulus never divides by zero.
    index = (index + 1) % count;
    return index == 0;  // wrapped
  };
  if (frequencyFirst_) {
    if (step(frequency_, frequencies_)) step(amplitude_, amplitudes_);
  } else {
    if (step(amplitude_, amplitudes_)) step(frequency_, frequencies_);
  }
  // Example: 2 amplitudes, 3 frequencies, frequency first: (0,1), (0,2), (1,0), (1,1), (1,2), then
  // (0,0), which returns false.
  return amplitude_ != 0 || frequency_ != 0;
}

}  // namespace sorbex::runs

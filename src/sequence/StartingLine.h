#pragma once
// What the measurement lines share when they run: the refusal texts, the stop line, the map file of
// a line, and the mark of a line that is starting.
#include <string>

#include "config/NotSetValue.h"
#include "sequence/RunStop.h"
#include "sequence/SequenceContext.h"

namespace sorbex::sequence {

inline const char* const kNotCentred = "The Sample must be centered before measuring.";
inline const char* const kNoInstrument = "Unable to start the measurement, the instrument is not running.";

inline bool Centred(const SequenceContext& c) { return c.sampleCenter && c.sampleCenter() != config::NotSetValue; }

// A line that stops the running measurement instead of starting one.
inline void StopFromSequence(const SequenceContext& c, const char* trace) {
  Trace(c, trace);
  Status(c, 0, "Stopping Measurement");
  if (CancelMeasurement(c, RunKind::Both)) Status(c, 0, "Idle");
  if (c.runs != nullptr) c.runs->SequenceWaiting = false;
}

// The map a line's map file becomes, where the run of its kind reads its rows' mapped channels.
inline constexpr int kAcRunMap = 0;
inline constexpr int kDcSequenceMap = 1;

inline void UseMapFile(const SequenceContext& c, int map, const std::string& file, std::int32_t flags) {
  if (file.empty() || c.maps == nullptr) return;
  datafile::MapReports reports;
  reports.status = c.status;
  c.maps->SelectMapForRun(map, file, static_cast<std::uint32_t>(flags), reports);
}

// Marks a measurement line as starting; a second one meanwhile is refused.
class StartingLine {
 public:
  explicit StartingLine(const SequenceContext& c) : c_(c), owner_(!c.starting.exchange(true)) {}
  ~StartingLine() {
    if (owner_) c_.starting = false;
  }
  StartingLine(const StartingLine&) = delete;
  StartingLine& operator=(const StartingLine&) = delete;
  bool Refused(const std::string& line) const {
    if (!owner_) Status(c_, 1, "Unable to run the sequence command while another one is starting: " + line);
    return !owner_;
  }

 private:
  const SequenceContext& c_;
  bool owner_;
};

}  // namespace sorbex::sequence

#pragma once
// What the sequence commands reach of the running option when they run. The host fills it; any
// callable may be left empty (the command then does without it, or refuses when it needs it).
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "datafile/DataFileService.h"
#include "datafile/DataMap.h"
#include "locate/Locate.h"
#include "platform/Clock.h"
#include "runs/RunRequests.h"
#include "sequence/CommandDefaults.h"

namespace sorbex::sequence {

struct SequenceContext {
  std::function<CommandDefaults()> defaults;
  std::function<void(int level, const std::string& text)> status;
  std::function<void(const std::string& text)> trace;
  // Releases the host's sequence hold, with the tag the trace shows.
  std::function<void(double tag)> releaseHoldoff;

  // The runs and the data files; null while the option has no instrument session.
  runs::RunRequests* runs = nullptr;
  datafile::DataFileService* datafiles = nullptr;
  // The data maps a line's map file goes into; null: a line's map file is not loaded.
  datafile::DataMaps* maps = nullptr;
  // The time base of the waits for a run to stop; they also end at deactivated() and at stop.
  platform::Clock* clock = nullptr;
  std::function<bool()> deactivated;
  std::stop_token stop;

  // The sample centre (mm), NotSetValue until centred.
  std::function<double()> sampleCenter;
  std::function<bool()> chamberInHiVac;
  // The platform's field reading is usable, or the settings say to measure without one.
  std::function<bool()> fieldUsable;
  // A platform text command and its reply; true when the command failed. Empty: no platform.
  std::function<bool(const std::string& command, std::string& reply)> platformCommand;
  // The bus time stamp (s) of a comment row.
  std::function<double()> busTimeStamp;
  // A data-file line's raw-data choice, honoured only where the settings allow raw files.
  std::function<void(bool record)> rawRecording;
  // The centring: hands a request to the locate thread (false: there is none), cancels the
  // operation it runs, and whether a touchdown can centre (the sample offset is known).
  std::function<bool(const locate::LocateCommand& command)> requestLocate;
  std::function<void()> cancelLocate;
  std::function<bool()> touchdownsEnabled;
  // A data file the sequence chose: the main window shows its name and title.
  std::function<void(const std::string& name, const std::string& title)> datafileChosen;

  // A measurement line is starting: it may wait for the previous run to stop, and a host that
  // keeps its window responsive meanwhile may call again.
  mutable std::atomic<bool> starting{false};
};

inline void Status(const SequenceContext& c, int level, const std::string& text) {
  if (c.status) c.status(level, text);
}

inline void Trace(const SequenceContext& c, const std::string& text) {
  if (c.trace) c.trace(text);
}

// A line that did not read: the command keeps what it had.
inline void RefuseParse(const SequenceContext& c, const std::string& line) {
  Status(c, 1, "Unable to parse sequence command: " + line);
}

inline CommandDefaults DefaultsOf(const SequenceContext& c) { return c.defaults ? c.defaults() : CommandDefaults{}; }

// The parameters of a whole line: the command's own name and its blank come off when present.
std::string ParamsOf(const std::string& line, std::string_view name);

}  // namespace sorbex::sequence

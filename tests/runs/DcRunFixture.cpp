/*
 * Runs the DC measurement thread against a virtual instrument on the simulated bus. Bring powers
 * the instrument, connects a session, initialises the motor and the AC module, centres the sample
 * and creates a data file. It also wires the run environment's callbacks into the results vector
 * and the counters that the tests read. The run thread works on its own while the test thread
 * advances the manual clock through DriveWorkers, and RunDc, DriveFor and StopThread all wait that
 * way. Teardown must go thread first, then session, then instrument.
 */
#include "tests/runs/DcRunFixture.h"

#include <fstream>
#include <sstream>

#include "cancomm/BoardControl.h"
#include "sim/instrument/SampleFile.h"
#include "tests/support/instrument/InstrumentFixture.h"

namespace sorbex::runs_test {

namespace {

// This splits on commas only, with no quoting, so a cell holding a comma splits in two. A trailing
// comma adds no empty cell.
std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
  return cells;
}

}  // namespace

DcRunFixture::DcRunFixture() = default;

// The thread first, then the drivers while the modules still answer, then the modules.
DcRunFixture::~DcRunFixture() {
  StopThread();
  session_.reset();
  instrument_.reset();
}

// The example instrument with its sample replaced by the parsed text. Failures are only EXPECTed,
// so the test goes on with whatever was loaded.
sim::instrument::InstrumentDescription DcRunFixture::Description(const std::string& sampleText) {
  auto loaded = sim::instrument::LoadInstrumentDescription(kExamples + "/instrument.ini");
  EXPECT_TRUE(loaded.ok) << loaded.error;
  auto sample = sim::instrument::ParseSampleText(sampleText, "sample.ini");
  EXPECT_NE(sample.model, nullptr) << sample.error;
  loaded.description.sample = sample.model;
  return loaded.description;
}

void DcRunFixture::Bring(const sim::instrument::InstrumentDescription& description) {
  instrument_ = std::make_unique<sim::instrument::VirtualInstrument>(
      description, *bus_, [this] { return temperatureK_.load(); }, [this] { return fieldOe_.load(); });
  instrument_->PowerOn();
  session::SessionOptions options = instrument_test::InstrumentSessionOptions(description);
  if (host_ != nullptr) options.host = host_;
  session_ = std::make_unique<session::InstrumentSession>(platform_.clock(), platform_.dispatcher(), logs_, options);
  ASSERT_EQ(session_->Connect(), 0);
  platform_.clock().Advance(1);
  Advance(10);
  const auto motor = session_->Motor();
  const auto module = session_->AcModule();
  ASSERT_NE(motor, nullptr);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(motor->Initialize(description.motor.node), 0);
  ASSERT_EQ(module->Initialize(), 0);
  ASSERT_EQ(session_->Can().SetOperational(), 0);
  Advance(10);
  session_->SetSampleCenter(CentreMm());

  datafile_ = (dir_ / "run.dat").string();
  session_->DataFiles().SetFolders({dir_.string(), dir_.string(), "SORBEXII"});
  ASSERT_EQ(session_->DataFiles().CreateDatafile(datafile_, "DC run", {}), 0);

  session::RunsWiring wiring;
  // Each recovery is counted, and the answer is recoveryAnswer_, which is false unless a test sets
  // it, so a run that needs a recovery ends.
  wiring.recoverModules = [this] {
    ++recoveries_;
    return recoveryAnswer_;
  };
  env_ = session_->MakeRunEnvironment(wiring);
  env_.releaseHoldoff = [this](double) { ++holdReleases_; };
  env_.events.result = [this](const runs::RunResult& result) { results_.push_back(result); };
  env_.events.finished = [this](runs::RunResult::Kind) { ++finished_; };
  // The thread is made but not started; a test that replaces it must do so before StartThread.
  thread_ = std::make_unique<runs::TRunMeasure>(env_, session_->Runs());
}

void DcRunFixture::StartThread() { thread_->Start(); }

// This returns at once without a thread. Stop runs on a helper thread because it waits for the run
// thread, whose last bus calls need the clock that this thread drives, for up to 120 s.
void DcRunFixture::StopThread() {
  if (!thread_) return;
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    thread_->Stop();
    stopped = true;
  });
  DriveWorkers([&] { return stopped.load() ? 0 : 1; }, 120'000);
  stopper.join();
  thread_.reset();
}

bool DcRunFixture::RunDc(const runs::DcMeasureCommand& command, std::int64_t maxMs, const std::function<void()>& during) {
  // The target counts from the current number of finished runs, so successive runs in one test
  // each wait for their own end.
  const int target = finished_.load() + 1;
  session_->Runs().RequestDc(command);
  // Until the run has wound down (its sequence released), not only until it said it ended.
  return DriveWorkers([&] { return finished_.load() >= target && !thread_->Busy() ? 0 : 1; }, maxMs, during);
}

void DcRunFixture::DriveFor(std::int64_t ms) {
  const std::int64_t end = platform_.clock().NowMs() + ms;
  DriveWorkers([&] { return platform_.clock().NowMs() >= end ? 0 : 1; }, ms + 1);
}

double DcRunFixture::CentreMm() const {
  const auto& s = instrument_->Description().signal;
  return s.coilCentreMm - s.sampleOffsetMm;
}

// Rows come from the "[Data]" section only, with a trailing '\r' stripped so CRLF files split
// cleanly. The first row kept is the titles line, which the tests use to find columns by name.
std::vector<std::vector<std::string>> DcRunFixture::DataRows() const {
  std::ifstream in(datafile_);
  std::vector<std::vector<std::string>> rows;
  bool data = false, titles = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[Data]") {
      data = true;
      continue;
    }
    if (!data) continue;
    if (!titles) {
      titles = true;  // the title line
      rows.push_back(SplitCells(line));
      continue;
    }
    rows.push_back(SplitCells(line));
  }
  return rows;
}

// These are the defaults that each test adjusts: one interactive measurement (MeasureType 1) at 40
// Hz and amplitude 1, with no centring.
runs::DcMeasureCommand DcRunFixture::Command(int points, double seconds) {
  runs::DcMeasureCommand command;
  command.MeasureType = 1;
  command.Repetitions = points;
  command.Amplitude = 1;
  command.Frequency = 40;
  command.Duration = seconds;
  command.interactive = 1;
  command.AutoCenter = 0;
  return command;
}

void DcRunFixture::StartContinuousRunForASequence() {
  runs::DcMeasureCommand command = Command(1, 0.5);
  command.MeasureType = 0;
  session_->Runs().SequenceWaiting = true;
  session_->Runs().RequestDc(command);
  // The wait's outcome is not checked; callers assert on the number of results themselves.
  DriveWorkers([&] { return results_.size() >= 2 ? 0 : 1; }, 60'000);
}

}  // namespace sorbex::runs_test

/*
 * Shared set-up for the AC run tests. Prepare loads the simulated instrument, centres the sample
 * and points the run's environment at the platform, the session and this fixture's recording
 * vectors, then creates the data file and the TACMeasure. Prepare must therefore come before
 * Command and RunAc are used. RunAc runs a measurement on a worker thread while the test thread
 * drives the simulated instrument. DataRows reads the written file back.
 */
#include "tests/runs/AcRunFixture.h"

#include <fstream>
#include <thread>

#include "platform/Services.h"

namespace sorbex::runs::test {

// measure_ holds env_ and requests_, which are members destroyed after this body runs, so it is
// released first.
AcRunFixture::~AcRunFixture() { measure_.reset(); }

void AcRunFixture::Prepare(const sim::instrument::InstrumentDescription& description, std::string coilFile) {
  Bring(description, std::move(coilFile));
  centre_ = CentreMm();
  MoveTo(centre_);
  env_.clock = &platform_.clock();
  env_.dispatcher = &platform_.dispatcher();
  env_.logs = &logs_;
  env_.systemData = &system_;
  env_.simulationMask = &mask_;
  env_.datafiles = &session_->DataFiles();
  env_.maps = &session_->Maps();
  env_.hardware = &session_->Hardware();
  // These lambdas read module_, motor_ and centre_ at each call. A test that changes centre_
  // during the run is therefore seen by it.
  env_.acModule = [this] { return module_; };
  env_.motor = [this] { return motor_; };
  env_.sampleCenter = [this] { return centre_; };
  env_.readPlatform = [this](services::PlatformSnapshot& s) {
    s.timeStamp = platform_.clock().Seconds();
    s.packedStatus = 0;
    s.temperature = temperatureK_.load();
    s.field = fieldOe_.load();
    return 0;
  };
  env_.releaseHoldoff = [this](double tag) { holds_.push_back(tag); };
  env_.events.result = [this](const RunResult& r) { results_.push_back(r); };
  env_.events.finished = [this](RunResult::Kind) { ++finished_; };
  env_.events.acPointStarted = [this](double d, double f) { pointsStarted_.emplace_back(d, f); };
  datafile::DatafileFolders folders;
  folders.dataFolder = dir_.string();
  folders.logFolder = dir_.string();
  session_->DataFiles().SetFolders(folders);
  datafile_ = (dir_ / "ac.dat").string();
  // A failed assertion here returns from Prepare early, leaving measure_ unset.
  ASSERT_EQ(session_->DataFiles().CreateDatafile(datafile_, "AC run", {}), 0);
  // Created last, once env_ is completely filled in.
  measure_ = std::make_unique<TACMeasure>(env_, requests_);
}

AcMeasureCommand AcRunFixture::Command(std::vector<double> amplitudes, std::vector<double> frequencies, int method) {
  AcMeasureCommand c;
  c.ScanAmplitudes = std::move(amplitudes);
  c.ScanFrequencies = std::move(frequencies);
  c.ac_measureMethod = method;
  c.ac_Nulling = 0;
  c.ac_duration = 0.1;
  c.ac_autorangeMode = 0;
  c.ac_fixedGain = -2;
  c.interactive = 1;
  c.AutoCenter = 0;
  c.MeasureType = 1;
  c.Repetitions = 1;
  return c;
}

// Marks a waiting sequence so the run releases a hold into holds_, then queues the command and
// takes the hardware claim the run needs. Returns false if the claim is refused or the run
// overruns maxMs.
bool AcRunFixture::RunAc(const AcMeasureCommand& command, std::int64_t maxMs) {
  // As a sequence that waits for the run: the run releases its hold.
  requests_.SequenceWaiting = true;
  requests_.RequestAc(command);
  bus::HardwareClaim claim = session_->Hardware().TryAcquire();
  EXPECT_TRUE(claim) << claim.refusal;
  if (!claim) return false;
  std::atomic<bool> done{false};
  std::jthread worker([&](std::stop_token stop) {
    measure_->StartMeasure(*claim.token, stop);
    done.store(true);
  });
  // The worker only signals completion. The test thread has to keep the simulated instrument
  // running for StartMeasure to get answers.
  const bool ended = DriveInstrument([&] { return done.load() ? 0 : 1; }, maxMs);
  if (!ended) {
    // On overrun, stop requests and the worker's stop token are both sent. The instrument is then
    // driven for up to 60 s more so the run can wind down before the join.
    requests_.StopAll();
    worker.request_stop();
    DriveInstrument([&] { return done.load() ? 0 : 1; }, 60'000);
  }
  worker.join();
  // Delivers events the run dispatched but that have not yet been processed, so the recorded
  // results are complete when RunAc returns.
  platform_.dispatcher().ProcessPending();
  return ended;
}

std::vector<std::string> AcRunFixture::DataRows() const {
  std::ifstream in(datafile_);
  std::vector<std::string> rows;
  bool data = false;
  for (std::string line; std::getline(in, line);) {
    if (data && !line.empty()) rows.push_back(line);
    // The [Data] line is seen before it sets data, so it is never collected itself.
    if (line.rfind("[Data]", 0) == 0) data = true;
  }
  // The first line after [Data] is the title line.
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

}  // namespace sorbex::runs::test

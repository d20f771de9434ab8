// sorbex sequence run: a sequence file run by the host stand-in's sequence engine on the
// installed option, live against the virtual instrument.
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "Commands.h"
#include "InstrumentCheck.h"
#include "InstrumentSetup.h"
#include "MeasureHost.h"
#include "PlotDrawing.h"
#include "Validators.h"
#include "config/NotSetValue.h"
#include "locate/Locate.h"
#include "platform/RealClock.h"
#include "platform/Services.h"
#include "sim/host/SequenceEngine.h"
#include "sim/instrument/Coupling.h"

namespace sorbex::app {
namespace {

constexpr std::int64_t kSequenceReadyLimitMs = 300000;  // installation, connection and limit check
constexpr std::int64_t kAbortSettleLimitMs = 60000;      // for the option's runs to stop after an abort

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) {
  interrupted.store(true);
  // A second Ctrl-C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

// Ctrl-C aborts the sequence as the host's abort does: the handler only sets a flag, and a watcher
// hands the abort to the user-interface thread, where the host calls the option.
class InterruptWatch {
 public:
  explicit InterruptWatch(sim::SequenceEngine& engine)
      : previous_(std::signal(SIGINT, OnInterrupt)), watcher_([&engine](std::stop_token stop) {
          while (!stop.stop_requested() && !interrupted.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          if (interrupted.load()) platform::UiDispatcher().PostTask([&engine] { engine.Abort(); });
        }) {}
  ~InterruptWatch() {
    watcher_.request_stop();
    watcher_.join();
    std::signal(SIGINT, previous_);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  void (*previous_)(int);
  std::jthread watcher_;
};

// What of the option still runs: empty when its AC run, DC thread and locate thread are all idle.
std::string RunsStillGoing(MeasureHost& host) {
  const runs::RunRequests& r = host.Session().Runs();
  std::string going;
  auto add = [&going](const char* what) { going += (going.empty() ? "" : ", ") + std::string(what); };
  if (r.AcMeasuring.load() != 0) add("the AC run");
  if (r.DCRunState.load() != 0) add("the DC run");
  if (const locate::TLocate* l = host.Session().Locator(); l && l->Busy()) add("the centring");
  return going;
}

struct SequenceOptions {
  std::string file;
  std::string instrumentFile;
  double speed = 0;
  bool stopOnRefusal = false;
  bool keep = false;
  std::string plots;  // the folder of the data files' plots
};

int RunSequenceFile(const SequenceOptions& o, std::ostream& out, std::ostream& err) {
  std::ifstream in(o.file, std::ios::binary);
  std::ostringstream text;
  if (!(in && text << in.rdbuf())) {
    err << "Sequence failed: unable to read " << o.file << "\n";
    return 1;
  }
  // A malformed line is refused before the instrument is set up for nothing.
  if (const sim::ParsedSequence parsed = sim::ParseSequence(text.str()); !parsed.errors.empty()) {
    for (const sim::SequenceError& e : parsed.errors) err << "Sequence failed: " << e.Describe() << "\n";
    return 1;
  }
  if (std::string problem; !o.plots.empty() && !PreparePlotFolder(o.plots, problem)) {
    err << "Sequence failed: " << problem << "\n";
    return 1;
  }
  auto setup = LoadMeasuringInstrument(o.instrumentFile, {}, err);
  if (!setup) return 1;
  sim::instrument::Coupling::Standard();
  if (o.speed > 0) platform::Services::Get().SetClock(std::make_shared<platform::RealClock>(o.speed));
  try {
    MeasureHost host(*setup, out);
    InstallGraphView(host.HostObject(), out);
    host.Context().logs->statusLine.SetLabelChanged(
        [&out](const services::StatusLabel& label) { out << "Status: " << label.text << std::endl; });
    if (!host.WaitReady(kSequenceReadyLimitMs)) {
      err << "Sequence failed: the option did not become ready: " << host.Context().logs->statusLine.Label().text
          << "\n";
      return 1;
    }
    if (o.keep) out << "Scratch folder kept: " << host.Keep().string() << std::endl;
    // As the installation would enter it, unless the coil file gives one: touchdowns need it.
    if (const auto module = host.Session().AcModule(); module && module->Coil().SampleOffset == config::NotSetValue) {
      module->Coil().SampleOffset = setup->description.signal.sampleOffsetMm;
    }
    sim::EngineSettings settings;
    settings.stopOnRefusal = o.stopOnRefusal;
    sim::SequenceEngine engine(host.HostObject(), host.Option(), settings);
    InterruptWatch watch(engine);
    const auto writtenBefore = host.Session().DataFiles().WrittenDatafiles();
    const std::int64_t start = platform::MsClock();
    int lastLine = 0;
    const sim::SequenceResult result = engine.Run(text.str(), [&out, &lastLine](const sim::StepReport& r) {
      lastLine = r.step->line;
      const std::string where = "Line " + std::to_string(r.step->line) + ": " + r.step->text;
      switch (r.event) {
        case sim::StepEvent::Started: out << where << std::endl; break;
        case sim::StepEvent::Done: out << where << ": done" << std::endl; break;
        case sim::StepEvent::Aborted: out << where << ": aborted" << std::endl; break;
        case sim::StepEvent::Failed: out << where << ": failed, " << r.reason << std::endl; break;
      }
    });
    out << "Sequence took " << static_cast<double>(platform::MsClock() - start) / 1000.0 << " s of clock"
        << std::endl;
    if (!host.Context().currentDatafile.empty()) {
      // Without --keep the file goes with the scratch folder: say so beside its name.
      out << "Data file: " << host.Context().currentDatafile
          << (o.keep ? "" : " (removed with the scratch folder at exit; --keep keeps it)") << std::endl;
    }
    const bool plotted = o.plots.empty() ||
                         DrawSequencePlots(FilesWrittenBetween(writtenBefore, host.Session().DataFiles().WrittenDatafiles()),
                                           o.plots, out, err);
    if (!result.failures.empty()) {
      for (const sim::SequenceError& f : result.failures) err << "Sequence failed: " << f.Describe() << "\n";
      return 1;
    }
    if (result.aborted) {
      // The line's hold is released; the option's runs must also come to rest before the uninstall.
      const std::int64_t until = platform::MsClock() + kAbortSettleLimitMs;
      std::string going = RunsStillGoing(host);
      while (!going.empty() && platform::MsClock() < until) {
        platform::UiDispatcher().PumpWait(50);
        going = RunsStillGoing(host);
      }
      err << "Sequence aborted at line " << lastLine << "\n";
      if (!going.empty()) {
        err << "Still running " << kAbortSettleLimitMs / 1000 << " s of clock after the abort: " << going << "\n";
      } else {
        out << "The option's runs have stopped" << std::endl;
      }
      return 1;
    }
    if (!plotted) return 1;
  } catch (const std::exception& failure) {
    err << "Sequence failed: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

void AddSequenceCommands(CLI::App& app) {
  CLI::App* group = app.add_subcommand("sequence", "Run sequences through the host stand-in");
  group->require_subcommand(1);
  auto o = std::make_shared<SequenceOptions>();
  CLI::App* run = group->add_subcommand("run", "Run a sequence file on the virtual instrument with the option installed");
  run->add_option("FILE", o->file, "The sequence file")->required()->check(CLI::ExistingFile);
  run->add_option("--instrument", o->instrumentFile, "The virtual instrument's description file")
      ->required()
      ->check(CLI::ExistingFile);
  run->add_option("--speed", o->speed, "Clock seconds per real second (default: SORBEX_CLOCK_SPEED or 1)")
      ->check(ClockSpeedIn(kMaxCheckSpeed));
  run->add_flag("--keep", o->keep, "Keep the scratch folder with the option's tree and data files, and print where");
  run->add_option("--plots", o->plots, "Draw each data file the sequence wrote into this folder as <name>.png");
  run->add_flag("--stop-on-refusal", o->stopOnRefusal, "Stop at an option line the option refuses");
  run->callback([o] {
    const int rc = RunSequenceFile(*o, std::cout, std::cerr);
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}

const Registrar sequenceRegistrar(AddSequenceCommands);

}  // namespace
}  // namespace sorbex::app

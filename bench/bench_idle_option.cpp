// The main window model's cost over the virtual instrument on the real process clock: the wall time
// of the initialisation (settings, connection, module set-up), and the processor time per second
// of wall time while the connected option only polls.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "cancomm/ZvApi.h"
#include "cancomm/VirtualBus.h"
#include "platform/Services.h"
#include "services/HostClient.h"
#include "services/OptionLogs.h"
#include "session/InstrumentSession.h"
#include "session/VsmMain.h"
#include "sim/host/HostStandIn.h"
#include "sim/instrument/VirtualInstrument.h"

namespace {

namespace fs = std::filesystem;
using namespace sorbex;
using Steady = std::chrono::steady_clock;

const std::string kExamples = SORBEX_EXAMPLES_DIR "/instrument";

// RUSAGE_SELF: the whole process; RUSAGE_THREAD: this thread, the dispatcher's, where the option runs.
double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the dispatcher on this thread until done() or limitMs of clock.
void RunUntil(const std::function<bool()>& done, std::int64_t limitMs) {
  platform::Dispatcher& ui = platform::UiDispatcher();
  platform::Clock& clock = platform::ProcessClock();
  const std::int64_t end = clock.NowMs() + limitMs;
  const platform::TimerId check = clock.AddTimer(5, 5, [&] {
    if (done() || clock.NowMs() >= end) ui.Quit();
  });
  ui.Run();
  clock.CancelTimer(check);
}

// idleSeconds from SORBEX_IDLE_SECONDS (default 60).
std::int64_t IdleSeconds() {
  const char* text = std::getenv("SORBEX_IDLE_SECONDS");
  const long value = text ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? value : 60;
}

// The example instrument's description; the benchmark is skipped when it does not load.
std::optional<sim::instrument::InstrumentDescription> ExampleInstrument(benchmark::State& state) {
  auto loaded = sim::instrument::LoadInstrumentDescription(kExamples + "/instrument.ini");
  if (!loaded.ok) {
    state.SkipWithError(loaded.error.c_str());
    return std::nullopt;
  }
  return loaded.description;
}

// Runs the dispatcher's loop idle and records the process's and the loop thread's processor time
// per second of wall time.
void MeasureIdle(benchmark::State& state) {
  const double cpuBefore = CpuSeconds();
  const double uiBefore = CpuSeconds(RUSAGE_THREAD);
  const auto idleStart = Steady::now();
  RunUntil([] { return false; }, IdleSeconds() * 1000);
  const double wallS = std::chrono::duration<double>(Steady::now() - idleStart).count();
  state.counters["ui_thread_cpu_pct"] = 100 * (CpuSeconds(RUSAGE_THREAD) - uiBefore) / wallS;
  state.counters["cpu_per_wall_pct"] = 100 * (CpuSeconds() - cpuBefore) / wallS;
  state.counters["idle_wall_s"] = wallS;
  state.SetIterationTime(wallS);
}

void BM_IdleConnectedOption(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("sorbex-bench-idle-" + std::to_string(::getpid()));
  const services::OptionNames names = services::OptionNames::For(false);
  const services::OptionFolders folders = services::BuildFolders(dir.string() + "/", names);
  for (const std::string& folder : {folders.system, folders.calibration, folders.logFiles}) fs::create_directories(folder);
  for (const char* file : {"MOTOR-VM2001.CFG", "SORBEXCOIL-VC1101.CFG"}) {
    fs::copy_file(kExamples + "/Calibration/" + file, folders.calibration + file);
  }
  std::ofstream(folders.settingsFile) << "COIL SERIAL=VC1101\nMOTOR SERIAL=VM2001\n";

  const auto description = ExampleInstrument(state);
  if (!description) return;
  auto& services = platform::Services::Get();
  services.activation().SetState(platform::Activation::kInstalled);
  auto bus = cancomm::VirtualBus::Create();
  cancomm::RegisterTransportFactory([bus] { return bus->Open(); });
  {
    services::OptionLogs logs(names, services.activation(), services.dispatcher());
    logs.statusLog.SetFileName(folders.statusLog);
    auto hostObject = std::make_shared<sim::HostStandIn>();
    services::HostClient host(hostObject);
    sim::instrument::VirtualInstrument instrument(*description, *bus, [] { return 10.0; }, [] { return 0.0; });
    instrument.PowerOn();
    std::atomic<std::int32_t> mask{0};
    std::atomic<int> operational{1};
    session::SessionOptions options;
    options.family = services::PlatformFamily::Brenvo;
    options.host = &host;
    options.simulationMask = &mask;
    options.operationalState = &operational;
    session::InstrumentSession session(services.clock(), services.dispatcher(), logs, std::move(options));
    session::VsmMainSetup setup;
    setup.names = names;
    setup.folders = folders;
    setup.simulationMask = &mask;
    setup.operationalState = &operational;
    session::VsmMain main(session, logs, std::move(setup));

    for (auto _ : state) {
      // The first tick comes one poll period after the start; the rest is the initialisation.
      const auto start = Steady::now();
      main.StartPoll();
      RunUntil([&] { return main.Tag() == session::PollTag::Running; }, 60000);
      const double connectS = std::chrono::duration<double>(Steady::now() - start).count() -
                              static_cast<double>(session::VsmMain::kPollMs) / 1000;
      state.counters["connect_s"] = connectS;
      MeasureIdle(state);
      state.counters["ready"] = operational.load() == 0 ? 1 : 0;
      main.Stop();
      main.DisconnectVsm(false);
    }
  }
  cancomm::RegisterTransportFactory({});
  services.activation().SetState(platform::Activation::kDeactivated);
  fs::remove_all(dir);
}
// The same instrument on the bus and the same dispatcher loop with no option: what the stand-ins
// cost by themselves (module heartbeats, the bus threads, the dispatcher's wake-ups).
void BM_IdleInstrumentOnly(benchmark::State& state) {
  const auto description = ExampleInstrument(state);
  if (!description) return;
  auto& services = platform::Services::Get();
  services.activation().SetState(platform::Activation::kInstalled);
  auto bus = cancomm::VirtualBus::Create();
  {
    sim::instrument::VirtualInstrument instrument(*description, *bus, [] { return 10.0; }, [] { return 0.0; });
    instrument.PowerOn();
    for (auto _ : state) {
      MeasureIdle(state);
    }
  }
  services.activation().SetState(platform::Activation::kDeactivated);
}
BENCHMARK(BM_IdleInstrumentOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK(BM_IdleConnectedOption)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

/*
 * Builds the context through which sequence commands reach the installed option: lambdas and
 * pointers that read settings, write status and trace lines, and call into the instrument session.
 * Most lambdas capture the option context or the session by reference and read them only when
 * called. Defaults therefore reflect the main window's system data at call time. Members that
 * depend on the session are filled only when a session exists at build time; otherwise this code
 * leaves them unset. MakeCommandClass then gives each command kind its class, all sharing the one
 * context.
 */
#include "host/SequenceWiring.h"

#include <cmath>

#include "platform/Services.h"
#include "services/BusTimeStamp.h"
#include "services/TraceList.h"
#include "sequence/DatafileCommandClasses.h"
#include "sequence/LocateCommandClass.h"
#include "sequence/MeasureCommandClasses.h"
#include "sequence/SweepCommandClasses.h"

namespace sorbex::host {

std::shared_ptr<sequence::SequenceContext> MakeSequenceContext(OptionContext& c) {
  auto s = std::make_shared<sequence::SequenceContext>();
  // Evaluated on every call. Without a main window, the delta values and the harmonics flag keep
  // CommandDefaults' own initial values.
  s->defaults = [&c] {
    sequence::CommandDefaults d;
    d.displayName = c.names.displayName;
    d.vantorMode = c.vantorMode;
    d.tamrix = c.family == services::PlatformFamily::Tamrix;
    if (c.main) {
      const services::TSystemData& sd = c.main->SystemData();
      d.deltaTime = sd.DeltaTime;
      d.deltaTemperature = sd.DeltaTemp;
      d.deltaField = sd.DeltaField;
      // Any positive Harmonics count marks harmonics as supported.
      d.harmonicsSupported = sd.Harmonics > 0;
    }
    return d;
  };
  s->status = [&c](int level, const std::string& text) {
    // Status and trace lines are dropped while c.logs is null.
    if (c.logs) c.logs->statusLine.ShowStatus(level, text);
  };
  s->trace = [&c](const std::string& text) {
    if (c.logs) c.logs->trace.Add(services::kTraceSequence, text, true);
  };
  s->releaseHoldoff = [&c](double tag) {
    if (c.session) c.session->Platform().ReleaseHoldoff(tag);
  };
  platform::Activation& activation = platform::Services::Get().activation();
  // Captures the activation by reference, so the check reflects the state when a command asks, not
  // when the context was built.
  s->deactivated = [&activation] { return activation.Deactivated(); };
  s->stop = activation.Token();
  if (c.session) {
    session::InstrumentSession& session = *c.session;
    // Raw pointers into the session, valid only while that session lives.
    s->runs = &session.Runs();
    s->datafiles = &session.DataFiles();
    // Without them a sequence's relative data-file name, and the default file, land in whatever
    // folder the host process happens to run in.
    session.DataFiles().SetFolders({c.folders.base + "Data", c.folders.logFiles, c.names.shortName});
    s->maps = &session.Maps();
    s->clock = &session.Clock();
    s->sampleCenter = [&session] { return session.SampleCenter(); };
    s->chamberInHiVac = [&session] { return session.Platform().ChamberInHiVac(); };
    s->platformCommand = [&session](const std::string& command, std::string& reply) {
      return session.Platform().PlatformCommand(command, reply);
    };
    // An OverrideMagErr set in the system data makes the field count as usable without reading it.
    // Otherwise the read must return rc 0, report a status from 1 to 8 or exactly 12, and give a
    // finite field; for example, rc 0 with status 9 gives false.
    s->fieldUsable = [&c, &session] {
      if (c.main && c.main->SystemData().OverrideMagErr != 0) return true;
      double field = 0;
      std::int32_t status = 0;
      const std::int32_t rc = session.Platform().ReadField(field, status);
      return rc == 0 && ((status >= 1 && status <= 8) || status == 12) && std::isfinite(field);
    };
    s->requestLocate = [&session](const locate::LocateCommand& command) {
      // Returns false and drops the command when no locator exists or the locator is not running.
      locate::TLocate* locator = session.Locator();
      if (locator == nullptr || !locator->Running()) return false;
      locator->Request(command);
      return true;
    };
    s->cancelLocate = [&session] {
      if (locate::TLocate* locator = session.Locator()) locator->Cancel();
    };
    s->touchdownsEnabled = [&session] {
      // Touchdowns need an AC module whose coil has a SampleOffset other than NotSetValue.
      const auto module = session.AcModule();
      return module && module->Coil().SampleOffset != config::NotSetValue;
    };
    s->rawRecording = [&c, &session](bool record) {
      // Only RawFileMode 1 passes the request on, with first argument 1; any other mode ignores
      // it.
      if (c.main && c.main->SystemData().RawFileMode == 1) session.DataFiles().SetRawRecording(1, record);
    };
  }
  s->busTimeStamp = [] { return services::BusTimeStamp(); };
  // Only the name is kept; the second argument is ignored.
  s->datafileChosen = [&c](const std::string& name, const std::string&) { c.currentDatafile = name; };
  return s;
}

std::shared_ptr<sequence::SequenceCommandClass> MakeCommandClass(CommandKindId id,
                                                                 const std::shared_ptr<const sequence::SequenceContext>& context) {
  // Every class gets the same shared context. Any kind not listed yields null, which callers must
  // handle.
  switch (id) {
    case CommandKindId::AC: return std::make_shared<sequence::AcCommandClass>(context);
    case CommandKindId::DC: return std::make_shared<sequence::DcCommandClass>(context);
    case CommandKindId::Datafile: return std::make_shared<sequence::DatafileCommandClass>(context);
    case CommandKindId::Comment: return std::make_shared<sequence::CommentCommandClass>(context);
    case CommandKindId::Locate: return std::make_shared<sequence::LocateCommandClass>(context);
    case CommandKindId::MvsField: return std::make_shared<sequence::FieldSweepCommandClass>(context);
    case CommandKindId::MvsTemp: return std::make_shared<sequence::TemprSweepCommandClass>(context);
    default: return nullptr;
  }
}

}  // namespace sorbex::host

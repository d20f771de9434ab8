/*
 * Reads a coil configuration file into a TCoilCalibration and loads the coilset's ideal waveforms.
 * LoadCoilConfiguration parses the file into a ConfigList and refuses it whole when it is unusable
 * or a key of kPositiveKeys is not above 0. It then calls ReadCoilCalibration in every case, so a
 * refused file is read from an empty list and each read takes the default passed to it. ReadKeys
 * copies the raw keys and Derive turns strings into tables and checks ranges. CheckUnreadKeys runs
 * last, so every key read before it counts as used.
 */
#include "config/CoilCalibration.h"

#include "config/ConfigFile.h"
#include "platform/TextCodec.h"

namespace sorbex::config {

// BankHandle is not among the sixteen values; reordering this list changes what each bank slot
// receives.
std::array<double, 16> TTempPIDParams::Values() const {
  return {NearKp,      NearTi,      NearTd, MaxOutput,     MinOutput,     MinRate,        RampKp,        RampTi,
          RampTd,      MaxIntegral, BrakeTime, FinalRampRate, StartRampTime, PIDMaxTempBand, OutOfRampMode,
          InitIntegralFactor};
}

namespace {

// The moment computations divide by these (the image ratio under a square root).
// CENTER TO CENTER divides the coupling: zero or less gives moments wrong by orders of magnitude.
constexpr const char* kPositiveKeys[] = {"IMAGE RRR", "COIL RRR", "CHAMBER RRR", "IMAGE RATIO", "CENTER TO CENTER"};

// Keys are prefix + "PID:" + name, so with prefix "FSETTLE_" NearKp is read as
// "FSETTLE_PID:NearKp". That is the name ParseConfigText gives a NearKp line under a [FSETTLE_PID]
// section. BankHandle is reset to 0 on every read.
void ReadPid(ConfigList& list, const std::string& prefix, TTempPIDParams& pid) {
  pid.BankHandle = 0;
  auto get = [&](const char* key, double& target, double defaultValue) {
    GetConfigFloat(list, prefix + "PID:" + key, target, defaultValue);
  };
  get("NearKp", pid.NearKp, 4.2);
  get("NearTi", pid.NearTi, 50);
  get("NearTd", pid.NearTd, 265);
  get("MaxOutput", pid.MaxOutput, 40);
  get("MinOutput", pid.MinOutput, -20);
  get("MinRate", pid.MinRate, 1);
  get("RampKp", pid.RampKp, 7);
  get("RampTi", pid.RampTi, 30);
  get("RampTd", pid.RampTd, 10);
  get("MaxIntegral", pid.MaxIntegral, 100);
  get("BrkTime", pid.BrakeTime, 300);
  get("FinalRampRate", pid.FinalRampRate, 1);
  get("StartRampTime", pid.StartRampTime, 30);
  get("PIDMaxTempBand", pid.PIDMaxTempBand, 2.5);
  get("OutOfRampMode", pid.OutOfRampMode, 1.2);
  get("InitIntegralFactor", pid.InitIntegralFactor, 1);
}

void ReadKeys(ConfigList& list, bool vantor, TCoilCalibration& c) {
  GetConfigString(list, "DEVICE NAME", c.DeviceName, "");
  GetConfigString(list, "PART NUMBER", c.PartNumber, "");
  GetConfigString(list, "SERIAL NUMBER", c.SerialNumber, "");
  GetConfigFloat(list, "CALIBRATION FREQUENCY", c.CalibrationFrequency, 40);
  GetConfigString(list, "THERM", c.ThermCal, "");
  GetConfigInteger(list, "USERTEMP IX", c.UserTempIx, 25);
  GetConfigString(list, "USERTEMP", c.UserTemp, "402,405,0,1");
  GetConfigString(list, "MR THERM", c.MRCal, "");
  // One local takes both moment factors in turn; each becomes a complex factor with a zero
  // imaginary part.
  double factor = 1;
  GetConfigFloat(list, "SYSTEM CALIBRATION", factor, 1);
  c.DCMomentCalFactor = {factor, 0};
  GetConfigFloat(list, "SUSCEPTIBILITY CALIBRATION", factor, 1);
  c.ACMomentCalFactor = {factor, 0};
  GetConfigString(list, "AMPLITUDE CALIBRATION", c.AmplitudeCal, "0,1,100,1");
  GetConfigFloat(list, "COIL CENTER", c.CoilCenter, 40.1);
  GetConfigFloat(list, "SHRINKAGE COEFF", c.Shrinkage, 0);
  GetConfigFloat(list, "DELAY", c.Delay, 0);
  GetConfigFloat(list, "ACDELAY", c.AcDelay, 0);
  // No default is passed here, unlike the neighbouring reads, which is how SampleOffset keeps its
  // value when the key is absent.
  OverrideConfigFloat(list, "SAMPLE OFFSET", c.SampleOffset);
  GetConfigFloat(list, "IMAGE MEAN", c.ImageMean, 600);
  GetConfigFloat(list, "IMAGE RATIO", c.ImageRatio, 1);
  GetConfigFloat(list, "IMAGE RRR", c.ImageRRR, 110);
  GetConfigFloat(list, "COIL RRR", c.CoilRRR, 100);
  GetConfigFloat(list, "CHAMBER RRR", c.ChamberRRR, 150);
  c.TwoPointAC = 0;
  // Without vantor mode this key is never read, so TWO POINT AC stays 0 and, if the file holds it,
  // CheckUnreadKeys reports it as misspelled or duplicate.
  if (vantor) GetConfigInteger(list, "TWO POINT AC", c.TwoPointAC, 0);
  GetConfigFloat(list, "CAL COIL POLARITY", c.CalCoilPolarity, 1);
  GetConfigFloat(list, "CAL COIL SENSITIVITY", c.SensitivityK, 1.0 / 1210);
  // The key is still read first, so in vantor mode it counts as read; its value is then replaced
  // by 0.
  if (vantor) c.SensitivityK = 0;
  GetConfigFloat(list, "CAL COIL RATIO", c.CalCoilRatioR, 0.15);
  GetConfigFloat(list, "TAU_P1", c.Tp1, 0);
  GetConfigFloat(list, "TAU_P2", c.Tp2, 0.000175644986750667);
  GetConfigFloat(list, "TAU_S1", c.Ts1, 3.2184471747906e-06);
  GetConfigFloat(list, "TAU_S2", c.Ts2, -1.8156555063e-09);
  GetConfigString(list, "TAU_C1", c.sTc1, "0.00000149765597228469");
  GetConfigString(list, "TAU_C2", c.sTc2, "-0.0000015031659164146");
  GetConfigString(list, "TAU_AMPLCORR", c.sTx1, "0");
  GetConfigFloat(list, "TAU_I1", c.Ti1, 0.000230109399827701);
  GetConfigFloat(list, "TAU_I2", c.Ti2, 0.00024391927424018);
  GetConfigFloat(list, "TAU_J1", c.Tj1, 1.000000746914147e-05);
  GetConfigFloat(list, "TAU_J2", c.Tj2, 0.000160000055844286);
  GetConfigFloat(list, "ALPHA", c.Alpha, -2e-12);
  GetConfigInteger(list, "TAU CORRECTION", c.TauCorrection, 6);
  GetConfigInteger(list, "BOGUS", c.bogusT, 0);
  // The default differs by variant: 0.112 in vantor mode, 0.085 otherwise. Derive copies it into
  // trimBoverI when TRIMBOVERI is 0.
  GetConfigFloat(list, "MODBOVERI", c.modBoverI, vantor ? 0.112 : 0.085);
  GetConfigFloat(list, "TRIMBOVERI", c.trimBoverI, 0);
  GetConfigFloat(list, "CENTER TO CENTER", c.CoilCC, 19.9136);
  ReadPid(list, "FSETTLE_", c.FastSettlePID);
  ReadPid(list, "NOOSHOOT_", c.NoOvershootPID);
  // These come after COIL CENTER, CENTER TO CENTER and SAMPLE OFFSET, so a value under a
  // [PROPERTIES] section wins over the plain key.
  OverrideConfigFloat(list, "PROPERTIES:CENTER", c.CoilCenter);
  OverrideConfigFloat(list, "PROPERTIES:CC", c.CoilCC);
  OverrideConfigFloat(list, "PROPERTIES:SAMPLE_OFFSET", c.SampleOffset);
}

// The fewest digits that read back as the same value.
std::string Exact(double v) {
  // Tries 15 and then 16 significant digits and falls back to 17. A value such as 0.1 reads back
  // unchanged from its 15-digit text, so the rebuilt tau strings stay short.
  for (int digits = 15; digits < 17; ++digits) {
    std::string text = platform::FormatG(v, digits);
    if (platform::ParseDouble(text) == v) return text;
  }
  return platform::FormatG(v, 17);
}

// With TAU CORRECTION AND 3 = 1, points where both time constants are negative are swapped and
// negated, when both tables have the same temperatures.
void CorrectTauTables(TCoilCalibration& c, ConfigReporter& report) {
  const int n = c.Tc1Table.Count();
  // The default TAU CORRECTION of 6 gives 6 & 3 = 2, so the correction is off unless the file sets
  // a value such as 1 or 5. A table emptied by a failed parse has Count 0 and stops here too,
  // which keeps the pop_back calls below on non-empty strings.
  if ((c.TauCorrection & 3) != 1 || n < 1 || n != c.Tc2Table.Count()) return;
  for (int i = 1; i <= n; ++i) {
    // Points are compared by position, 1-based; one differing temperature leaves both tables
    // untouched.
    if (c.Tc1Table.P(i).x != c.Tc2Table.P(i).x) return;
  }
  std::string text1;
  std::string text2;
  for (int i = 1; i <= n; ++i) {
    const double t = c.Tc1Table.P(i).x;
    double v1 = c.Tc1Table.P(i).y;
    double v2 = c.Tc2Table.P(i).y;
    // Example: -2 and -3 at one temperature become 3 and 2; a point with either value at or above
    // 0 is copied as it is.
    if (v1 < 0 && v2 < 0) {
      const double swapped = -v2;
      v2 = -v1;
      v1 = swapped;
    }
    const std::string temperature = Exact(t) + ",";
    text1 += temperature + Exact(v1) + ",";
    text2 += temperature + Exact(v2) + ",";
  }
  text1.pop_back();
  text2.pop_back();
  c.sTc1 = text1;
  c.sTc2 = text2;
  // Reparsing the rebuilt "t,v,t,v" texts refreshes Tc1, Tc2 and both tables, and keeps sTc1 and
  // sTc2 in step with them.
  c.Tc1 = ParseCoilEntry("Tau_C1=", c.sTc1, c.Tc1Table, report);
  c.Tc2 = ParseCoilEntry("Tau_C2=", c.sTc2, c.Tc2Table, report);
}

void ReadTrimTables(ConfigList& list, TCoilCalibration& c, ConfigReporter& report) {
  int result = kTrimOk;
  std::string text;
  GetConfigString(list, "TRIM TABLE", text, "");
  // A plain TRIM TABLE key takes precedence: the numbered keys are then not read at all, and
  // CheckUnreadKeys reports them.
  if (!text.empty()) {
    c.sTrimTable = text;
    result = ParseTrimTable(text, c.TrimRatioTable[0], c.TrimPhaseTable[0]);
    c.nTrimTables = 1;
  } else {
    for (int k = 1; k <= kMaxTrimTables; ++k) {
      GetConfigString(list, "TRIM TABLE" + std::to_string(k), text, "");
      // The numbered series stops at its first empty key. With TRIM TABLE1 and TRIM TABLE3 only
      // the first is parsed, and the third is left unread.
      if (text.empty()) break;
      if (k == 1) c.sTrimTable = text;
      const auto slot = static_cast<std::size_t>(k - 1);
      result = ParseTrimTable(text, c.TrimRatioTable[slot], c.TrimPhaseTable[slot]);
      // nTrimTables counts the table just parsed even when it failed; the failure branch below
      // resets it to 0.
      c.nTrimTables = k;
      if (result != kTrimOk) break;
    }
  }
  if (result != kTrimOk) {
    report.Status(1, "INCORRECT trim ratio and phase calibration table! Measurements will be inaccurate!");
    c.nTrimTables = 0;
  } else if (c.TrimRatioTable[0].Count() == 0) {
    report.Status(1, "MISSING trim ratio and phase calibration table! Measurements will be inaccurate!");
  }
}

void Derive(ConfigList& list, const CoilLoadInput& in, TCoilCalibration& c, ConfigReporter& report) {
  if (c.TwoPointAC > 0) report.Status(1, "Warning, two point AC measurements are enabled");
  // Polarity must be exactly 1 or -1; any other value, such as 0.5, is reported and replaced by 1.
  if (c.CalCoilPolarity != 1 && c.CalCoilPolarity != -1) {
    report.Status(1, "Invalid CAL COIL POLARITY entry (" + platform::FormatG(c.CalCoilPolarity) + "), using 1.0");
    c.CalCoilPolarity = 1;
  }
  const bool reversed = c.CalCoilPolarity == -1;
  // The two mode fields are always opposite: polarity -1 gives normal 1 and reversed 0, polarity 1
  // the other way round.
  c.CalCoilModeNormal = reversed ? 1 : 0;
  c.CalCoilModeReversed = reversed ? 0 : 1;
  c.SimulatedStartTemperature = c.bogusT == 1 ? 2 : 0;

  // Tau C1 and C2 are parsed before CorrectTauTables because the correction works on their tables.
  c.Tc1 = ParseCoilEntry("Tau_C1=", c.sTc1, c.Tc1Table, report);
  c.Tc2 = ParseCoilEntry("Tau_C2=", c.sTc2, c.Tc2Table, report);
  CorrectTauTables(c, report);
  c.Tx1 = ParseCoilEntry("Tau_AmplCorr=", c.sTx1, c.Tx1Table, report);

  // All trim state is cleared on every load, so a load without vantor mode, or a failed one, keeps
  // no tables from an earlier file.
  c.sTrimTable.clear();
  c.nTrimTables = 0;
  for (std::size_t k = 0; k < c.TrimRatioTable.size(); ++k) {
    c.TrimRatioTable[k].Clear();
    c.TrimPhaseTable[k].Clear();
  }
  if (in.vantorMode) ReadTrimTables(list, c, report);

  c.MaxDriveCurrent = in.vantorMode ? 40 : 200;
  // TRIMBOVERI of 0, its default, means the MODBOVERI value is used.
  if (c.trimBoverI == 0) c.trimBoverI = c.modBoverI;

  // An empty table would leave every amplitude uncorrected without a word.
  if (c.AmplitudeCorrection.Parse(c.AmplitudeCal) != 0 || c.AmplitudeCorrection.Count() == 0 ||
      c.AmplitudeCorrection.Validate() != 0) {
    c.AmplitudeCorrection.Clear();
    const std::string message = BaseFileName(in.fileName) + " Incorrect coil amplitude calibration table: " + c.AmplitudeCal;
    report.Status(1, message);
    report.ErrorBox(message);
  }
  // Shrinkage outside 0 to 100 falls back to 0 without a message.
  if (c.Shrinkage < 0 || c.Shrinkage > 100) c.Shrinkage = 0;
  // A simulated AC module or vantor mode sets UserTempIx to 0, whatever the file holds.
  if (in.acSimulated || in.vantorMode) c.UserTempIx = 0;
}

}  // namespace

// A value that does not parse as a number is not refused here and is left to the normal read.
// Every key is checked, so one call can report several entries.
bool RefuseNonPositiveCoilValues(const ConfigList& list, ConfigReporter& report) {
  bool refused = false;
  for (const char* key : kPositiveKeys) {
    const auto text = list.Peek(key);
    if (!text) continue;
    const auto value = platform::ParseDouble(*text);
    if (value && *value <= 0) {
      report.Status(1, "Invalid coil calibration entry: " + std::string(key) + "=" + *text);
      refused = true;
    }
  }
  return refused;
}

// CheckUnreadKeys must come last: run earlier, it would report keys that ReadKeys or Derive have
// yet to read.
void ReadCoilCalibration(ConfigList& list, const CoilLoadInput& in, TCoilCalibration& coil, ConfigReporter& report) {
  ReadKeys(list, in.vantorMode, coil);
  Derive(list, in, coil, report);
  CheckUnreadKeys(in.fileName, list, report);
}

int LoadCoilConfiguration(const CoilLoadInput& in, TCoilCalibration& coil, config::IdealWaveforms& ideal,
                          ConfigReporter& report) {
  report.Status(0, "Loading coil configuration file: " + BaseFileName(in.fileName));
  ConfigList list;
  const int parsed = ParseConfigFile(in.fileName, list, report);
  // Any invalid line makes parsed kParseInvalidLine, so a file with one bad line counts as
  // unusable even though its other lines were kept.
  const bool unusable = parsed != kParseOk || list.Empty();
  int result = kCoilLoaded;
  // Such a file would give infinite or NaN moments, so it is refused whole.
  const bool refused = !(unusable && !in.acSimulated) && RefuseNonPositiveCoilValues(list, report);
  if ((unusable && !in.acSimulated) || refused) {
    if (!in.acSimulated) {
      const std::string message = "Incorrect or missing " + in.productName + " coil .cfg file, using default values";
      report.Status(1, message);
      report.ErrorBox(message);
    }
    // Clearing drops the valid lines too, so every key reads its default and CheckUnreadKeys has
    // nothing to report.
    list.Clear();
    result = kCoilDefaults;
  }
  ReadCoilCalibration(list, in, coil, report);
  ideal = config::LoadIdealWaveforms(in.geometry);
  return result;
}

}  // namespace sorbex::config

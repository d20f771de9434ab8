/*
 * Builds the text lines of the data file and the raw file. DatafileRow gathers a measurement into
 * an array indexed by 1-based column, 2 to 53, filling each cell according to the row type (1 AC,
 * 2 DC, 3 locate). Cells that do not apply stay NotSetValue, and Cell writes them empty. Moments
 * are multiplied by the layout's EmuToUu factor, and susceptibilities are first divided by the AC
 * drive. vantorMode omits the NormalOnlyColumn columns, and the harmonic block and mapped texts
 * follow when present. RawDatafileRow instead prints every raw value with %g or %d, unset markers
 * included.
 */
#include "datafile/DatafileRow.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "datafile/CsvText.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::datafile {

using dc::NotSetValue;
using dc::TComplex;

namespace {

// Compares exactly with the NotSetValue marker; NaN and infinity count as set here and are
// filtered later by Cell.
bool IsSet(double v) { return v != NotSetValue; }
bool IsSet(const TComplex& z) { return IsSet(z.R) && IsSet(z.I); }

double Magnitude(const TComplex& z) { return IsSet(z) ? z.Magnitude() : NotSetValue; }

// Scales a set value; an unset one stays unset.
double Scaled(double v, double factor) { return IsSet(v) ? v * factor : NotSetValue; }
// A zero drive yields unset instead of a division by zero, so the cell is written empty.
double Divided(double v, double drive) { return IsSet(v) && drive != 0 ? v / drive : NotSetValue; }

// Unset, NaN and infinite values all become an empty cell.
std::string Cell(double v) {
  if (!IsSet(v) || !std::isfinite(v)) return {};
  return platform::FormatG(v);
}

// The integer unset marker maps to the double marker, so Cell writes it empty.
double AsCell(std::int32_t v) { return v == dc::NotSetInt ? NotSetValue : static_cast<double>(v); }

// 1-based columns that are omitted entirely, not left empty, when layout.vantorMode is set.
constexpr bool NormalOnlyColumn(int column) {
  switch (column) {
    case 17: case 18: case 19: case 21: case 22: case 28: case 29:
    case 36: case 37: case 48: case 49: case 50: case 51: case 52: case 53:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Gain 10 gives 10 and gain 100 gives 1; any other gain, 1 included, gives 100, matching
// RangeList's order.
double RangeForGain(double gain) {
  if (gain == 10) return 10;
  if (gain == 100) return 1;
  return 100;
}

// atan2 returns (-180, 180], and adding 360 below -90 shifts the range to [-90, 270): (-1, -1)
// gives -135, which becomes 225. A set zero vector gives 0.
double PhaseDeg(const TComplex& z) {
  if (!IsSet(z) || (z.R == 0 && z.I == 0)) return IsSet(z) ? 0 : NotSetValue;
  double p = std::atan2(z.I, z.R) * 180 / std::numbers::pi;
  if (p < -90) p += 360;
  return p;
}

// Does no unset check. A zero real part gives +90 for a positive imaginary part and -90 otherwise,
// I = 0 included.
double MotorLagDeg(const TComplex& z) {
  double p = 0;
  if (z.R == 0) {
    p = z.I > 0 ? 90 : -90;
  } else {
    p = std::atan2(z.I, z.R) * 180 / std::numbers::pi;
    if (p < -90) p += 360;
  }
  if (p > 270) p -= 360;
  return p;
}

// Reads the status word from element 1 of the second platform set, falling back to the first set
// when that is unset.
PlatformStatuses StatusesFromPlatform(const dc::TMeasurementData& data) {
  double word = data.fKelvraFields2[1];
  if (!IsSet(word)) word = data.fKelvraFields1[1];
  PlatformStatuses s;
  // An unset, non-finite or out-of-int32 word leaves all three at their default of 255.
  if (!IsSet(word) || !std::isfinite(word) || std::fabs(word) > 2147483647.0) return s;
  // The truncated word is reinterpreted as 32 bits, with temperature, field and chamber in bytes
  // 0, 1 and 2. For example, 197121 (0x030201) gives 1, 2 and 3.
  const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(word)));
  s.temperature = static_cast<int>(bits & 0xFF);
  s.field = static_cast<int>((bits >> 8) & 0xFF);
  s.chamber = static_cast<int>((bits >> 16) & 0xFF);
  return s;
}

std::string DatafileRow(const dc::TVsmMeasurement& m, const RowContext& context) {
  const auto& setup = m.fMeasureSetup;
  const auto& d = m.fMeasureData;
  const auto& r = m.fMeasureResults;
  const DataLayout& layout = context.layout;
  const double uu = layout.EmuToUu();
  const int type = setup.fMeasureType;
  const bool acRow = type == 1;
  const bool dcRow = type == 2;
  const bool locateRow = type == 3;
  const bool validAc = acRow && d.fValid;
  const bool validDc = dcRow && d.fValid;
  // The drive stays 0 unless the row is valid AC, which turns every Divided below into unset.
  const double drive = validAc ? d.fACActualAmplitude : 0;
  const bool suscept = validAc && drive != 0;

  // 54 entries so that index 53 exists. Indexes 0 and 1 are never written out; column 1 is the
  // comment cell added below.
  std::array<double, 54> c{};  // index = 1-based column
  c.fill(NotSetValue);
  c[2] = config::AverageOfSet(d.fKelvraFields2[0], d.fKelvraFields1[0]);
  c[3] = d.fTemperature;
  c[4] = d.fField;
  if (validAc) {
    const double moment = Magnitude(r.fACMomentRI);
    const double stdDev = Magnitude(r.fACMStdDev);
    c[5] = Scaled(moment, uu);
    c[6] = Scaled(stdDev, uu);
    c[7] = PhaseDeg(r.fACMomentRI);
    c[8] = d.fACPhaseStdDev;
    if (suscept) {
      c[9] = Scaled(Divided(moment, drive), uu);
      c[10] = Scaled(Divided(stdDev, drive), uu);
      c[11] = Scaled(Divided(r.fACMomentRI.R, drive), uu);
      c[12] = Scaled(Divided(r.fACMomentRI.I, drive), uu);
      c[13] = Scaled(Divided(r.fACMStdDev.R, drive), uu);
      c[14] = Scaled(Divided(r.fACMStdDev.I, drive), uu);
      c[26] = Scaled(Divided(r.fMomentRawRI.R, drive), uu);
      c[27] = Scaled(Divided(r.fMomentRawRI.I, drive), uu);
    }
  }
  // Drive, frequency and signal are written for AC rows even when the measurement is invalid.
  if (acRow) {
    c[15] = drive;
    c[16] = d.fACActualFrequency;
    c[22] = setup.fACMeasureMethod;
    c[24] = d.fACActualDuration;
    c[30] = d.fACSignal.R;
    c[31] = d.fACSignal.I;
    // A null status of -9999 leaves columns 32 to 34 empty.
    if (d.fNullStatus != -9999) {
      c[32] = d.fNullStatus;
      c[33] = d.fTrimRatio;
      c[34] = d.fTrimPhase;
    }
  } else {
    // Non-AC rows show the set duration instead of the actual one.
    c[24] = setup.fDuration;
  }
  if (validDc) {
    c[17] = Scaled(r.fMoment, uu);
    c[18] = Scaled(r.fMStdDev, uu);
    c[19] = Scaled(r.fMomentQ, uu);
    c[28] = Scaled(r.fMomentRawRI.R, uu);
    c[29] = Scaled(r.fMomentRawRI.I, uu);
  }
  if (dcRow) {
    c[30] = d.fSignal.R;
    c[31] = d.fSignal.I;
    c[36] = d.fMotorFrequency;
    c[37] = Magnitude(d.fAmplitude);
  }
  // Locate rows leave the range column empty.
  if (!locateRow) c[20] = RangeForGain(d.fGain);
  c[21] = type;
  c[23] = AsCell(d.fReadings);
  c[25] = AsCell(d.measurementNumber);
  // A gain or signal scale of 0 leaves the cell empty rather than infinite.
  if (IsSet(d.fMaxPickupSignal) && IsSet(d.fMaxCalibSignal) && d.fMaxPickupSignal >= 0 && d.fMaxCalibSignal >= 0 &&
      context.signalScale != 0 && d.fGain != 0) {
    // Example: signals 0.5 and 0.2, scale 25 and gain 10 give 0.5 × 1000 / 25 / 10 = 2.
    c[35] = std::max(d.fMaxPickupSignal, d.fMaxCalibSignal) * 1000 / context.signalScale / d.fGain;
  }
  // Temperatures of 0 or below are left empty.
  if (d.fChamberTemp > 0) c[38] = d.fChamberTemp;
  if (d.fMinTemperature > 0) c[39] = d.fMinTemperature;
  if (d.fMaxTemperature > 0) c[40] = d.fMaxTemperature;
  c[41] = d.fMinField;
  c[42] = d.fMaxField;
  c[43] = d.fKelvraSysPres;
  const PlatformStatuses statuses = StatusesFromPlatform(d);
  c[44] = statuses.temperature;
  c[45] = statuses.field;
  c[46] = statuses.chamber;
  c[47] = AsCell(r.fMeasureStatus);
  c[48] = context.sampleCenter;
  c[49] = locateRow ? 2 : 1;
  // The lag is written only when the amplitude magnitude exceeds 0.001, so no angle is taken from
  // a near-zero vector.
  if (IsSet(d.fAmplitude) && d.fAmplitude.Magnitude() > 0.001) c[50] = MotorLagDeg(d.fAmplitude);
  if (IsSet(d.fCurrentPP)) c[51] = d.fCurrentPP * 0.5;
  c[52] = context.motorHeatsinkTemp;
  c[53] = context.motorBoardTemp;

  // The first cell is the comment, passed through CsvCell.
  std::string row = CsvCell(r.fComment);
  row.reserve(1024);
  for (int column = 2; column <= 53; ++column) {
    if (layout.vantorMode && NormalOnlyColumn(column)) continue;
    row += ',';
    row += Cell(c[static_cast<std::size_t>(column)]);
  }

  if (layout.HasHarmonics()) {
    row += ',';
    if (acRow) row += std::to_string(d.fHarmonicMask);
    for (int k = 2; k <= 10; ++k) {
      const auto i = static_cast<std::size_t>(k - 2);
      // Bit k-1 of the mask selects harmonic k: mask 6 selects harmonics 2 and 3. Each skipped
      // harmonic still writes its ten empty cells, so later columns keep their place.
      if (!(validAc && (d.fHarmonicMask & (1 << (k - 1))) != 0)) {
        row += ",,,,,,,,,,";
        continue;
      }
      const TComplex& hm = r.f_hACMomentRI[i];
      const double moment = Magnitude(hm);
      const TComplex& hs = r.f_hACMStdDev[i];
      const double stdDev = Magnitude(hs);
      const std::array<double, 10> h = {
          Scaled(moment, uu),
          Scaled(stdDev, uu),
          PhaseDeg(hm),
          d.f_hACPhaseStdDev[i],
          Scaled(Divided(moment, drive), uu),
          Scaled(Divided(stdDev, drive), uu),
          Scaled(Divided(hm.R, drive), uu),
          Scaled(Divided(hm.I, drive), uu),
          Scaled(Divided(hs.R, drive), uu),
          Scaled(Divided(hs.I, drive), uu),
      };
      for (double v : h) {
        row += ',';
        row += Cell(v);
      }
    }
  }

  // Mapped-field texts go last, one CSV cell each, in the record's order.
  for (const std::string& text : m.fMappedFields) {
    row += ',';
    row += CsvCell(text);
  }
  return row;
}

std::string CommentRow(const std::string& comment, double busSeconds) {
  return QuotedCell(comment) + "," + platform::FormatFixed(busSeconds, 3);
}

// The format string opens with a comma, so the raw row's first cell is empty.
std::string RawDatafileRow(const TRawMeasureResults& r, std::int32_t rawMeasureNumber, const DataLayout& layout) {
  std::string row = platform::Format(",%g,%d,%d,%d,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%d,%g,%g", r.time,
                                     rawMeasureNumber, r.measureType, r.pointType, r.temperature, r.field, r.drive,
                                     r.frequency, r.gain, r.actualPosition, r.ch1_inPhase, r.ch1_quadrature,
                                     r.ch2_inPhase, r.ch2_quadrature, r.trim_ratio, r.trim_phase, r.null_status,
                                     r.maxSig, r.maxCal);
  if (layout.HasHarmonics()) {
    row += platform::Format(",%d", r.harmonicMask);
    // Each harmonic in r.h adds an in-phase and quadrature pair, whatever harmonicMask says.
    for (const ac::THarmonicResult& h : r.h) {
      row += platform::Format(",%g,%g", static_cast<double>(h.inPhase), static_cast<double>(h.quadrature));
    }
  }
  return row;
}

}  // namespace sorbex::datafile

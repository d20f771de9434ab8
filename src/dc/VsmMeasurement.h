/*
 * Groups one point's setup, hardware readings and computed results into TVsmMeasurement. Values
 * that may not arrive start as NotSetValue, NotSetInt or NotSetComplex, so the computations can
 * tell a missing reading from a real zero. TFields and HarmonicArray fix the sizes of the channel
 * and harmonic blocks.
 */
#pragma once
// The record of one measurement point: what was asked for, what the hardware and the platform
// delivered, and what was computed from it. The computations live in DCMoment.h and ac/AcMoment.h.
#include <array>
#include <cstdint>
#include <string>

#include "dc/TComplex.h"

namespace sorbex::dc {

// Platform data channels 0 to 30: 0 time stamp, 1 status word, 2 temperature, 3 field.
using TFields = std::array<double, 31>;

// Value-initialises the array, then fills all 31 channels with NotSetValue, so a block that was
// never received reads as unset rather than as zeros.
inline TFields NotSetFields() {
  TFields f{};
  f.fill(NotSetValue);
  return f;
}

// Harmonic arrays hold harmonics 2 to 10 at index k - 2.
template <typename T>
using HarmonicArray = std::array<T, 9>;

struct TMeasurementSetup {
  std::int32_t fMeasureType = 2;  // 1 AC, 2 DC, 3 locate
  std::int32_t fLocateType = 0;
  std::int32_t fDataFlags = 7;
  std::int32_t fQmapFlags = 0;
  double fDuration = 0;
  double fRepetitions = 1;
  double fFrequency = 0;
  double fAmplitude = 0;
  double fACFrequency = 0;
  double fACDriveAmplitude = 0;
  double fAutorangeMode = 1;
  double fFixedGain = 1;
  std::int32_t fACDurationMode = 0;
  std::int32_t fACMeasureMethod = 0;
  std::int32_t fACharmonics = 0;
  std::int32_t nAutoNulling = 0;
  double fTargetPhase = 0;
  double fCycles = 0;
  double fACDuration = 0;
};

// Readings that may be missing start unset, while counters, status words and AC values start at
// zero and fGain at 1.
struct TMeasurementData {
  bool fValid = false;
  double fTime = NotSetValue;
  double fTemperature = NotSetValue;
  double fChamberTemp = 0;
  double fField = NotSetValue;
  double fPosition = NotSetValue;
  std::int32_t fSorbexStatus = 0;
  std::int32_t fMotorStatus = 0;
  std::int32_t fReadings = NotSetInt;
  double fFrequency = NotSetValue;
  double fMotorFrequency = 0;
  // The DC signals start as NotSetComplex, but the AC signals below default to (0, 0), so IsSet()
  // can only detect a missing DC signal.
  TComplex fSignal = NotSetComplex;
  TComplex fSignalStd = NotSetComplex;
  TComplex fSignal_ch2 = NotSetComplex;
  TComplex fAmplitude = NotSetComplex;
  TComplex fAmplitude2 = NotSetComplex;
  TFields fKelvraFields1 = NotSetFields();
  TFields fKelvraFields2 = NotSetFields();
  double fKelvraSysPres = 0;
  double fCurrentPP = NotSetValue;
  double fCurrent = NotSetValue;
  double fMinTemperature = NotSetValue;
  double fMaxTemperature = NotSetValue;
  double fMinField = NotSetValue;
  double fMaxField = NotSetValue;
  double fGain = 1;
  double fMaxPickupSignal = NotSetValue;
  double fMaxCalibSignal = NotSetValue;
  double fVPPC = 0;
  double fACActualFrequency = 0;
  double fACActualAmplitude = 0;
  double fACActualDuration = 0;
  std::int32_t fACStatus = 0;
  bool fACValid = false;
  TComplex fACSignal;
  TComplex fACcal;
  TComplex fACcalBB;
  TComplex fACcalCC;
  TComplex fACSignalStdDev;
  double fACPhaseStdDev = 0;
  TComplex fACSignalCh2;
  TComplex fACSignalStdDevCh2;
  TComplex fACSignalB1;
  TComplex fACSignalT2;
  TComplex fACSignalB3;
  TComplex fACSignalCh2B1;
  TComplex fACSignalCh2T2;
  TComplex fACSignalCh2B3;
  double fACz1 = 0;
  double fACz2 = 0;
  double fACz3 = 0;
  std::int32_t fACCycles = 0;
  double fPhaseAngle = 0;
  double fMeasureTime = 0;
  std::int32_t measureTimer = 0;
  std::int32_t measurementNumber = 0;
  std::int32_t resultSequenceNumber = 0;
  std::int32_t fNullStatus = 0;
  double fTrimRatio = 0;
  double fTrimPhase = 0;
  std::int32_t fHarmonicMask = 0;
  // Value-initialised, so every harmonic entry starts at (0, 0); harmonic k sits at index k - 2,
  // for example the third harmonic at index 1.
  HarmonicArray<TComplex> f_hACSignal{};
  HarmonicArray<TComplex> f_hACSignalStdDev{};
  HarmonicArray<double> f_hACPhaseStdDev{};
};

// fMomentRI, fMomentRawRI and the DC moment figures start unset, while fMomentRI_ch2 and all AC
// results start at zero.
struct TMeasurementResults {
  std::string fComment;
  TComplex fMomentRI = NotSetComplex;
  TComplex fMomentRI_ch2;
  TComplex fMomentRawRI = NotSetComplex;
  double fMStdDev = NotSetValue;
  double fMoment = NotSetValue;
  double fMomentQ = NotSetValue;
  std::int32_t fMeasureStatus = 0;
  double fSysTemperature = 0;
  double fTempStat = 0;
  double fFieldStat = 0;
  double fChamberStat = 0;
  TComplex fACMomentRI;
  double fACMoment = 0;
  double fACPhase = 0;
  TComplex fACMStdDev;
  double fACMoment_BTB = 0;
  double fACMoment_PhaseBTB = 0;
  double fACMoment_calBT = 0;
  double fACMoment_calPhaseBT = 0;
  double fACMoment_calBB = 0;
  double fACMoment_calPhaseBB = 0;
  double fACMoment_calCC = 0;
  double fACMoment_calPhaseCC = 0;
  HarmonicArray<double> f_hACMoment{};
  HarmonicArray<double> f_hACPhase{};
  HarmonicArray<TComplex> f_hACMomentRawRI{};
  HarmonicArray<TComplex> f_hACMomentRI{};
  HarmonicArray<TComplex> f_hACMStdDev{};
};

// fCenter starts as NotSetValue, so a point made before centring carries no centre; the 16
// mapped-field names start empty and fInteractive starts true.
struct TVsmMeasurement {
  double fCenter = NotSetValue;
  TMeasurementSetup fMeasureSetup;
  TMeasurementData fMeasureData;
  TMeasurementResults fMeasureResults;
  std::array<std::string, 16> fMappedFields{};
  bool fInteractive = true;
};

}  // namespace sorbex::dc

#pragma once
// The option's automation interface, as the host program calls it. Methods are in the order of
// their dispatch identifiers. Each returns a status (0 success, negative failure, as an HRESULT)
// and gives its result through its last parameter `Value`, which a failing call leaves unset.
// No exception crosses this interface.
#include <cstdint>
#include <string>

namespace sorbex::host {

using HResult = std::int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);  // E_FAIL

// Install's bSimulate: what to simulate in its low half, the Vantor variant in its high half.
inline constexpr std::int32_t kInstallSimulateAll = 1;
inline constexpr std::int32_t kInstallSimulateBus = 2;  // and the platform channel except on Kelvra
inline constexpr std::int32_t kInstallVantor = 0x10000;

class IOption {
 public:
  virtual ~IOption() = default;

  virtual HResult SubmitDatafile(const std::string& szDatafile, std::int32_t lMode, std::int32_t& Value) = 0;
  virtual HResult CommandMessage(std::int32_t lMsgId, std::int32_t lParam, std::int32_t wParam, std::int32_t& Value) = 0;
  virtual HResult Install(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate, std::int32_t& Value) = 0;
  virtual HResult Uninstall(std::int32_t& Value) = 0;
  virtual HResult Configure(std::int32_t& Value) = 0;
  virtual HResult RunSequenceMeasurement(std::int32_t hMeasure, const std::string& szParams, std::int32_t& Value) = 0;
  virtual HResult AbortMeasurement(std::int32_t hMeasure, std::int32_t bQuery, std::int32_t& Value) = 0;
  virtual HResult QueryAbort(std::int32_t hMeasure, std::int32_t& Value) = 0;
  virtual HResult DestroySeqCmd(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) = 0;
  virtual HResult ParseCommandString(std::int32_t hMeasure, std::int32_t hSeqCmd, const std::string& szParams,
                                     std::int32_t& Value) = 0;
  virtual HResult GetEditorString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) = 0;
  virtual HResult GetFileString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) = 0;
  virtual HResult GetToolbarString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) = 0;
  virtual HResult EditSeqCommand(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) = 0;
  virtual HResult GetClassItem(std::int32_t hMeasure, std::int32_t lMode, std::int32_t hSeqCmd, std::int32_t& Value) = 0;
  virtual HResult InitParams(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) = 0;
  virtual HResult GetTemperature(double* fTemp, std::int32_t* fStatus, std::int32_t& Value) = 0;
  virtual HResult SetTemperature(double fTemp, double fRate, std::int32_t fApproach, std::int32_t& Value) = 0;
};

// Constants the original component published with its type information.
inline constexpr const char* kTypeLibraryName = "SorbexII";
inline constexpr const char* kTypeLibraryVersion = "1.0";
inline constexpr std::int32_t kTypeLibraryLocale = 0x409;
inline constexpr const char* kTypeLibraryHelp = "Project1 Library";
inline constexpr const char* kInterfaceHelp = "Dispatch interface for Option Object";
inline constexpr const char* kClassHelp = "Option Object";

}  // namespace sorbex::host

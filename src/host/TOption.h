#pragma once
// The option object the host creates and drives through IOption.
#include <functional>
#include <memory>

#include "host/IOption.h"
#include "host/OptionContext.h"

namespace sorbex::host {

// How the option makes its windows; tests and the Qt build replace the default.
struct OptionSeams {
  std::function<std::shared_ptr<OptionWindows>()> makeWindows;
};
void SetOptionSeams(OptionSeams seams);

class TOption final : public IOption {
 public:
  TOption();
  ~TOption() override;
  TOption(const TOption&) = delete;
  TOption& operator=(const TOption&) = delete;

  HResult SubmitDatafile(const std::string& szDatafile, std::int32_t lMode, std::int32_t& Value) override;
  HResult CommandMessage(std::int32_t lMsgId, std::int32_t lParam, std::int32_t wParam, std::int32_t& Value) override;
  HResult Install(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate, std::int32_t& Value) override;
  HResult Uninstall(std::int32_t& Value) override;
  HResult Configure(std::int32_t& Value) override;
  HResult RunSequenceMeasurement(std::int32_t hMeasure, const std::string& szParams, std::int32_t& Value) override;
  HResult AbortMeasurement(std::int32_t hMeasure, std::int32_t bQuery, std::int32_t& Value) override;
  HResult QueryAbort(std::int32_t hMeasure, std::int32_t& Value) override;
  HResult DestroySeqCmd(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) override;
  HResult ParseCommandString(std::int32_t hMeasure, std::int32_t hSeqCmd, const std::string& szParams,
                             std::int32_t& Value) override;
  HResult GetEditorString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) override;
  HResult GetFileString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) override;
  HResult GetToolbarString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) override;
  HResult EditSeqCommand(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) override;
  HResult GetClassItem(std::int32_t hMeasure, std::int32_t lMode, std::int32_t hSeqCmd, std::int32_t& Value) override;
  HResult InitParams(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) override;
  HResult GetTemperature(double* fTemp, std::int32_t* fStatus, std::int32_t& Value) override;
  HResult SetTemperature(double fTemp, double fRate, std::int32_t fApproach, std::int32_t& Value) override;

  // The installed state, for the host stand-in's listings and for tests; null before Install.
  OptionContext* Context() { return ctx_.get(); }

  // Sequence-start validation: 1 interactive, 2 status line only, 3 silent. True when accepted.
  // A centring command skips the centre check: centring is how a sample gets its centre.
  bool SeqValidate(int mode, bool centring = false);

 private:
  std::int32_t DoInstall(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate);
  std::int32_t DoUninstall();
  void AddMenuItems();
  void RemoveMenuItems();
  void RegisterKinds();
  void CreateOwnCommands();
  void Status(int level, const std::string& text);
  void Trace(std::uint32_t type, const std::string& text);
  void SetHoldoff(double tag);
  void ReleaseHoldoff(double tag);

  std::unique_ptr<OptionContext> ctx_;
  bool uninstalling_ = false;
};

}  // namespace sorbex::host

#pragma once
// The option's operator windows as installation, menu commands and deactivation see them. The
// Qt windows implement this later; HeadlessWindows records what was asked of them.
#include <mutex>
#include <string>
#include <vector>

namespace sorbex::host {

enum class OptionWindow {
  Loading, About, DebugLog, StatusLog, ErrorCount, Main, PlatformChannels, DataMapping,
  SeqEditorAC, SeqEditorDC, Locate, CenterSample, DatafileComment, DatafileTitle, SampleProperties,
  SeqLocate, SeqTouchdown, SeqComment, SeqDatafile, SampleWizard,
  AcMeasure, DcMeasure, MvsField, MvsTemp, SampleOffset,
};

enum class WizardPage { InstallSample, ManualLocate };

const char* WindowName(OptionWindow window);

class OptionWindows {
 public:
  virtual ~OptionWindows() = default;
  virtual void Create(OptionWindow window, bool vantorMode) = 0;
  // Shows the window in its normal (not minimized) state.
  virtual void Show(OptionWindow window) = 0;
  virtual void Hide(OptionWindow window) = 0;
  virtual void OpenWizard(WizardPage page) = 0;
  virtual void CloseAll() = 0;
};

class HeadlessWindows final : public OptionWindows {
 public:
  void Create(OptionWindow window, bool vantorMode) override;
  void Show(OptionWindow window) override;
  void Hide(OptionWindow window) override;
  void OpenWizard(WizardPage page) override;
  void CloseAll() override;

  // "create Main", "show AcMeasure", "wizard ManualLocate", "close all", in order.
  std::vector<std::string> Events() const;
  bool IsShown(OptionWindow window) const;

 private:
  void Record(std::string event);
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<OptionWindow> shown_;
};

}  // namespace sorbex::host

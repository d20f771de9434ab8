// Shows the platform layer at work: the clock, a timer on the dispatcher and the number codec.
#include <iostream>

#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TestPlatform.h"
#include "platform/TextCodec.h"

int main() {
  using namespace sorbex::platform;
  TestPlatform platform(DateTime{2026, 12, 13, 9, 30, 0, 0});
  Dispatcher& ui = UiDispatcher();
  int ticks = 0;
  const WindowHandle window = ui.RegisterWindow([&](const Message& m) {
    if (m.id == kTimerMessage) {
      std::cout << Format("tick %d at %d ms (%s %s)\n", ++ticks, MsClock(), FormatDateMdy(ProcessClock().WallNow()),
                          FormatTime12(ProcessClock().WallNow()));
    }
  });
  ui.SetTimer(window, 1, 1000);
  platform.activation().SetState(Activation::kInstalled);
  ui.PumpWait(3100);
  std::cout << Format("values: %g %g %g %g\n", 1e-5, 1e-6, 123456789012345.0, 1e15);
  return ticks == 3 ? 0 : 1;
}

/*
 * Packs status and trace text into dispatcher messages, and unpacks it on the receiving side.
 */
#include "services/StatusMessages.h"

namespace sorbex::services {

bool PostStatus(platform::Dispatcher& dispatcher, platform::WindowHandle window, int level, std::string text) {
  platform::Message message;
  message.id = WM_SHOWSTATUS;
  message.wParam = level;
  message.payload = std::move(text);
  return dispatcher.Post(window, std::move(message));
}

bool PostTraceLine(platform::Dispatcher& dispatcher, platform::WindowHandle window, std::string text, bool writeNow) {
  platform::Message message;
  message.id = WM_TRACELINE;
  // The receiver treats only 1 as write at once.
  message.wParam = writeNow ? 1 : 0;
  message.payload = std::move(text);
  return dispatcher.Post(window, std::move(message));
}

std::string MessageText(const platform::Message& message) {
  // The pointer form of any_cast yields null instead of throwing, so a payload that is not a
  // string gives empty text.
  if (const auto* text = std::any_cast<std::string>(&message.payload)) return *text;
  return {};
}

}  // namespace sorbex::services

#include "hud/TextMessagePane.h"

TextMessagePane& TextMessagePane::Pane(uint32_t index) {
  static TextMessagePane panes[kPaneCount];
  return panes[index % kPaneCount];
}

void TextMessagePane::AddMessage(const Z_String& text, uint32_t durationMs, const Z_Color& color) {
  // Only the newest messages matter to a pane; the oldest leaves first.
  if (messages_.size() >= kMaxMessages) messages_.erase(messages_.begin());
  messages_.push_back(Message{text, durationMs, color});
}

#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"

// The in-game interface's two message panes. Nothing is drawn yet: each pane keeps
// the messages it was given (text, how long to show it, colour), newest last, so
// the game's messages travel their real road and tests can read them.
class TextMessagePane {
 public:
  struct Message {
    Z_String text;
    uint32_t durationMs = 0;
    Z_Color color;
  };
  static constexpr uint32_t kPaneCount = 2;
  static constexpr uint32_t kMaxMessages = 32;

  static TextMessagePane& Pane(uint32_t index);  // index is taken modulo kPaneCount
  void AddMessage(const Z_String& text, uint32_t durationMs, const Z_Color& color);
  const std::vector<Message>& Messages() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  std::vector<Message> messages_;
};

#pragma once
#include <cstdint>

class UITextList;
class Z_String;

// The one rule by which every chat view appends a line to its text list: a
// line with a sender reads "<sender> text" in the list's own colour, one
// without is the bare text in yellow (notices); the list keeps the last 32
// lines, and a reader at the bottom follows new lines while one who
// scrolled up keeps the view.
class ChatLog {
 public:
  static constexpr uint32_t kMostLines = 32;
  static void AppendChatLine(UITextList& list, const Z_String& sender, const Z_String& text);
  static void AppendSystemLine(const Z_String& text, UITextList& list);
};

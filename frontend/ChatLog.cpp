/*
 * Appends one line to a text list, coloured by whether it has a sender, then trims the list and
 * decides whether the view jumps to the newest line.
 */
#include "frontend/ChatLog.h"

#include <string>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "ui/UITextList.h"

namespace {

constexpr int32_t kScrollTo = 2;  // the scroll bar's set-position action

}  // namespace

void ChatLog::AppendChatLine(UITextList& list, const Z_String& sender, const Z_String& text) {
  // Read before the line is added, since adding can bring up the bar. Without a bar everything
  // fits, which counts as being at the bottom (1.0).
  const bool barWasInUse = list.verticalBarShown;
  const float position = barWasInUse ? list.verticalBar.GetValue() : 1.0f;
  if (sender.GetLength() > 0) {
    std::u16string line = u"<";
    line.append(sender.GetWide(), size_t(sender.GetLength()));
    line += u"> ";
    line.append(text.GetWide(), size_t(text.GetLength()));
    list.AddItem(Z_String(line.c_str()), 0);
  } else {
    list.AddItemWithColor(text, Z_Color(1.0f, 1.0f, 0.0f, 1.0f), 0);
  }
  if (list.ItemCount() > kMostLines) list.RemoveItem(0);
  if (position > 0.99f || (!barWasInUse && list.verticalBarShown)) list.OnScrollBarAction(&list.verticalBar, kScrollTo, 1.0f);
}

void ChatLog::AppendSystemLine(const Z_String& text, UITextList& list) { AppendChatLine(list, Z_String(), text); }

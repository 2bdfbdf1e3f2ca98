#pragma once

class Z_String;

// The clipboard operations of the edit box: Unicode text in and out of the
// desktop's clipboard. Clipboard text is outside input: it is converted with
// the bounded UTF-8 routines, bad bytes becoming U+FFFD.
class UIClipboard {
 public:
  static void CopyText(const Z_String& text);
  // Leaves text as it was when the clipboard holds no text.
  static void PasteText(Z_String& text);
};

#include "control/ImeFilter.h"

#include <cstring>

#include "control/InterfaceFonts.h"
#include "control/Z_Input.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Utf8.h"
#include "platform/AppWindow.h"
#include "platform/Keyboard.h"
#include "platform/TextInput.h"
#include "ui/Font.h"
#include "ui/UIEditBox.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

// The character that closes the input method.
constexpr char16_t kCloseCharacter = 25;
// Where the input method's own windows go while the box shows the composition.
constexpr int32_t kHiddenWindowX = 1280, kHiddenWindowY = 1024;

struct State {
  UIScreen* screen = nullptr;
  UIEditBox* box = nullptr;
  int32_t boxId = -1;
  bool composing = false;
  char16_t compositionChar = 0;
  Z_String textCopy;
  uint32_t caret = 0;
  uint32_t lastKey = 0;
  bool lastShift = false;
};

State& S() {
  static State state;
  return state;
}

// Letter keys (the engine's set-1 codes) and their Korean jamo, plain and
// with Shift (0: the key has no shifted letter, and then matches only plain).
struct KoreanKey {
  uint8_t key;
  char16_t plain, shifted;
};
constexpr KoreanKey kKoreanKeys[] = {
    {0x13, 0x3131, 0x3132},  // R
    {0x1F, 0x3134, 0},       // S
    {0x12, 0x3137, 0},       // E
    {0x21, 0x3139, 0},       // F
    {0x1E, 0x3141, 0},       // A
    {0x10, 0x3142, 0x3143},  // Q
    {0x14, 0x3145, 0x3146},  // T
    {0x20, 0x3147, 0},       // D
    {0x11, 0x3148, 0x3149},  // W
    {0x2E, 0x314A, 0},       // C
    {0x2C, 0x314B, 0},       // Z
    {0x2D, 0x314C, 0},       // X
    {0x2F, 0x314D, 0},       // V
    {0x22, 0x314E, 0},       // G
    {0x25, 0x314F, 0},       // K
    {0x18, 0x3150, 0x3152},  // O
    {0x17, 0x3151, 0},       // I
    {0x24, 0x3153, 0},       // J
    {0x19, 0x3154, 0x3156},  // P
    {0x16, 0x3155, 0},       // U
    {0x23, 0x3157, 0},       // H
    {0x15, 0x315B, 0},       // Y
    {0x31, 0x315C, 0},       // N
    {0x30, 0x3160, 0},       // B
    {0x32, 0x3161, 0},       // M
    {0x26, 0x3163, 0},       // L
};

// Whether the box's font draws the character: the interface font of its
// slot at its text size, else (no interface font there) the page it shows.
bool FontHas(const UIEditBox& box, char16_t c) {
  const Font* font = box.fontIndex >= 0 ? GetInterfaceFont(uint32_t(box.fontIndex)) : nullptr;
  const FontPage* page = font ? font->SelectPage(box.textHeight) : box.display.page;
  return page && page->Find(uint16_t(c)) != nullptr;
}

void SetBoxText(UIEditBox& box, const Z_String& text, uint32_t caret) {
  box.SetText(text);
  const uint32_t length = uint32_t(box.text.GetLength());
  box.SetCaret(caret < length ? caret : length, true);
}

// The box still on a shown screen (a screen taken off the stack may be gone).
UIEditBox* LiveBox() {
  State& s = S();
  if (!s.box || !s.screen || !UIManager::IsScreenShown(s.screen)) return nullptr;
  return s.screen->GetControlById(s.boxId) == s.box ? s.box : nullptr;
}

// A composition stopped before its result: the box gets its text back.
void Cancel() {
  State& s = S();
  if (s.composing) {
    if (UIEditBox* box = LiveBox()) {
      SetBoxText(*box, s.textCopy, s.caret);
      box->imeComposing = false;
    }
    platform::TextInput::CancelComposition();
  }
  s.composing = false;
  s.compositionChar = 0;
}

// The edit box that holds the focus of the top screen, or null.
UIEditBox* FocusedEditBox(UIScreen*& screen) {
  screen = UIManager::GetTopScreen();
  UIWidget* w = screen ? screen->GetFocusControl() : nullptr;
  return w && w->GetType() == kWidgetEditBox ? static_cast<UIEditBox*>(w) : nullptr;
}

uint32_t Utf16(const char* utf8, size_t bytes, char16_t* out, uint32_t limit) {
  return uint32_t(Z_Utf8::ToUtf16(out, limit, utf8, strnlen(utf8, bytes)));
}

}  // namespace

char16_t ImeFilter::KoreanLetter(uint32_t key, bool shift) {
  for (const KoreanKey& k : kKoreanKeys) {
    if (k.key != key) continue;
    if (shift) return k.shifted;
    return k.plain;
  }
  return 0;
}

void ImeFilter::TrackVirtualKey(const platform::AppMessage& m) {
  if (m.kind != platform::AppMessageKind::KeyDown) return;
  S().lastKey = m.key;
  S().lastShift = platform::Keyboard::IsDown(0x2A) || platform::Keyboard::IsDown(0x36);
}

void ImeFilter::Reset() {
  Cancel();
  State& s = S();
  s.textCopy.Clear();
  s.caret = 0;
  s.screen = nullptr;
  s.box = nullptr;
  s.boxId = -1;
}

bool ImeFilter::IsComposing() { return S().composing; }
UIEditBox* ImeFilter::EditBox() { return S().box; }

void ImeFilter::Compose(const char16_t* composition, uint32_t compositionLength, const char16_t* result,
                        uint32_t resultLength) {
  State& s = S();
  UIEditBox* box = LiveBox();
  if (!box) return;
  s.compositionChar = 0;
  if (!s.composing && !result) {
    // A composition begins: the text and caret it builds on.
    s.textCopy = box->text;
    s.caret = box->caretIndex;
    platform::TextInput::Start(kHiddenWindowX, kHiddenWindowY, 0, 0);
  }
  if (composition && compositionLength) s.compositionChar = composition[0];
  uint32_t code = 0;
  if (s.compositionChar && Z_Input::GetCodePage(code) && code == 949 && !FontHas(*box, s.compositionChar)) {
    // The box cannot draw the syllable: the last key's own letter instead.
    // The input method's composition cannot be set from here, so the letter
    // is taken as the result and the next composition starts after it.
    platform::TextInput::CancelComposition();
    const char16_t letter = KoreanLetter(s.lastKey, s.lastShift);
    s.compositionChar = 0;
    if (letter) {
      result = &letter;
      resultLength = 1;
      Compose(nullptr, 0, result, resultLength);
      return;
    }
  }
  const uint32_t length = uint32_t(s.textCopy.GetLength());
  const uint32_t at = s.caret < length ? s.caret : length;
  if (result) {
    char16_t units[kMaxResult + 1];
    const uint32_t n = resultLength < kMaxResult ? resultLength : kMaxResult;
    std::memcpy(units, result, n * sizeof(char16_t));
    units[n] = 0;
    s.composing = false;
    s.textCopy.Insert(Z_String(units), int32_t(at));
    s.caret = at + n;
    SetBoxText(*box, s.textCopy, s.caret);
    // The box keeps what its maximum length allows: the caret stays inside.
    s.textCopy = box->text;
    s.caret = box->caretIndex;
    box->imeComposing = false;
    return;
  }
  if (s.compositionChar) {
    Z_String shown = s.textCopy;
    shown.Insert(Z_String(s.compositionChar), int32_t(at));
    SetBoxText(*box, shown, at + 1);
    s.composing = true;
    box->imeComposing = true;
    return;
  }
  // The composition emptied before a result: the box shows what it had.
  if (s.composing) {
    SetBoxText(*box, s.textCopy, at);
    s.composing = false;
    box->imeComposing = false;
  }
}

int ImeFilter::FilterMessage(const platform::AppMessage& m) {
  using Kind = platform::AppMessageKind;
  State& s = S();
  UIScreen* screen = nullptr;
  UIEditBox* box = FocusedEditBox(screen);
  if (!box) {
    if (s.box || s.composing) Reset();
    return 1;
  }
  if (box != s.box || screen != s.screen) {
    // Straight from one box to another: the first box's composition ends
    // there, and the new box starts clean.
    Reset();
    s.screen = screen;
    s.box = box;
    s.boxId = box->id;
  }
  switch (m.kind) {
    case Kind::KeyDown:
      if (m.key == kHanjaKey) {
        Cancel();
        return 0;
      }
      return s.composing ? 0 : 1;
    case Kind::TextEditing: {
      char16_t units[32];
      const uint32_t n = Utf16(m.text, sizeof m.text, units, 32);
      Compose(units, n, nullptr, 0);
      return 0;
    }
    case Kind::Text: {
      char16_t units[32];
      const uint32_t n = Utf16(m.text, sizeof m.text, units, 32);
      if (n > 0 && units[0] == kCloseCharacter) {
        Cancel();
        return 0;
      }
      if (!s.composing) return 1;
      Compose(nullptr, 0, units, n);
      return 0;
    }
    default: return 1;
  }
}

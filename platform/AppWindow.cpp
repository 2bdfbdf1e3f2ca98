/*
 * Runs the program's single SDL window and turns SDL events into the engine's messages, one per
 * call. Close requests from signals or from RequestClose are counted apart from SDL's queue and
 * handed out ahead of it, even when video is not up. Key events also feed the Keyboard state on
 * their way through, so messages have to be pumped for it to stay current. Create brings up video,
 * signal handling and the window in that order, and Destroy takes down the window and then video.
 */
#include "platform/AppWindow.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

#include "platform/GfxGLDevice.h"
#include "platform/Keyboard.h"

namespace platform {
namespace {

SDL_Window* gWindow = nullptr;
// Kept apart from the window pointer: it records that the SDL subsystems were started and still
// have to be quit.
bool gVideoUp = false;
// A count and not a flag, so each request yields its own Close message.
std::atomic<int> gCloseRequests{0};

// Does nothing but an atomic add, because very little may be done inside a signal handler.
void OnCloseSignal(int) { gCloseRequests.fetch_add(1); }

bool TakeCloseRequest(AppMessage& out) {
  int n = gCloseRequests.load();
  while (n > 0) {
    // When the exchange fails, n is reloaded with the current count and the loop tries again, so
    // two takers never use up the same request and the count never drops below zero.
    if (gCloseRequests.compare_exchange_weak(n, n - 1)) {
      out.kind = AppMessageKind::Close;
      out.key = 0;
      return true;
    }
  }
  return false;
}

// Zero until SetRenderSize is called; until then mouse positions pass through unscaled.
int gRenderWidth = 0, gRenderHeight = 0;

// A window position in the render area's pixels: scaled when the back buffer
// is not the window's size. Outside the window (while the mouse is captured)
// positions are negative or beyond the size, and stay so.
void ToRenderPixels(int32_t wx, int32_t wy, int32_t& x, int32_t& y) {
  // Set first, so that each early way out leaves the plain window position.
  x = wx;
  y = wy;
  int ww = 0, wh = 0;
  if (gWindow) SDL_GetWindowSize(gWindow, &ww, &wh);
  if (gRenderWidth <= 0 || gRenderHeight <= 0 || ww <= 0 || wh <= 0) return;
  // The product is taken in 64 bits and the division cuts toward zero. With a window 1600 wide and
  // a render width of 800, 401 becomes 200 and -3 becomes -1.
  if (ww != gRenderWidth) x = int32_t(int64_t(wx) * gRenderWidth / ww);
  if (wh != gRenderHeight) y = int32_t(int64_t(wy) * gRenderHeight / wh);
}

// Answers true for every event, with kind Other for those the engine has no use for. A false from
// PeekMessage therefore means that nothing was waiting, and a loop that drains the queue does not
// stop early at an unknown event.
bool Translate(const SDL_Event& e, AppMessage& out) {
  // Starts from a fresh message: the text copies below write no ending zero of their own and rely
  // on the cleared buffer for it.
  out = AppMessage{};
  switch (e.type) {
    case SDL_QUIT:
      out.kind = AppMessageKind::Close;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.kind = AppMessageKind::Close;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.kind = AppMessageKind::Activate;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        out.kind = AppMessageKind::Deactivate;
        // Keys released elsewhere never come back as key ups.
        Keyboard::ClearState();
      } else out.kind = AppMessageKind::Other;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = e.type == SDL_KEYDOWN ? AppMessageKind::KeyDown : AppMessageKind::KeyUp;
      // The scancode names the key's physical place, so the code stays the same under any keyboard
      // layout. A key missing from the table gets 0: its message still goes out, but Keyboard is
      // not told.
      out.key = AppWindow::KeyCodeFromScancode(e.key.keysym.scancode);
      out.repeat = e.key.repeat != 0;
      out.modifiers = AppWindow::ModifierMask(e.key.keysym.mod);
      // The input object times its own repeats: the system's never reach it.
      if (out.key != 0 && !out.repeat) Keyboard::Push(out.key, e.type == SDL_KEYDOWN);
      return true;
    case SDL_KEYMAPCHANGED:
      out.kind = AppMessageKind::KeymapChanged;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Extra buttons, such as side buttons, are passed on as Other, without position or button.
      if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
          e.button.button != SDL_BUTTON_MIDDLE) {
        out.kind = AppMessageKind::Other;
        return true;
      }
      out.kind = e.type == SDL_MOUSEBUTTONDOWN ? AppMessageKind::MouseDown : AppMessageKind::MouseUp;
      out.button = e.button.button == SDL_BUTTON_LEFT    ? AppMouseButton::Left
                   : e.button.button == SDL_BUTTON_RIGHT ? AppMouseButton::Right
                                                         : AppMouseButton::Middle;
      ToRenderPixels(e.button.x, e.button.y, out.x, out.y);
      out.clicks = e.button.clicks;
      // SDL's mouse events carry no modifier keys, so the current state is asked for instead.
      out.modifiers = AppWindow::ModifierMask(SDL_GetModState());
      return true;
    case SDL_MOUSEMOTION:
      out.kind = AppMessageKind::MouseMove;
      ToRenderPixels(e.motion.x, e.motion.y, out.x, out.y);
      out.modifiers = AppWindow::ModifierMask(SDL_GetModState());
      return true;
    case SDL_MOUSEWHEEL:
      out.kind = AppMessageKind::MouseWheel;
      // A flipped wheel reports the opposite sign, which is turned back here: y of 2 gives 240,
      // and a flipped y of -1 gives 120.
      out.wheel = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
      ToRenderPixels(e.wheel.mouseX, e.wheel.mouseY, out.x, out.y);
      out.modifiers = AppWindow::ModifierMask(SDL_GetModState());
      return true;
    // The text is UTF-8, so one character can take several bytes.
    case SDL_TEXTINPUT:
      out.kind = AppMessageKind::Text;
      // SDL's text is at most 31 bytes and ended by 0; copied bounded all the same.
      for (size_t i = 0; i + 1 < sizeof out.text && e.text.text[i]; ++i) out.text[i] = e.text.text[i];
      out.modifiers = AppWindow::ModifierMask(SDL_GetModState());
      return true;
    case SDL_TEXTEDITING:
      out.kind = AppMessageKind::TextEditing;
      // Only whether a composition runs matters; its text is kept bounded.
      for (size_t i = 0; i + 1 < sizeof out.text && e.edit.text[i]; ++i) out.text[i] = e.edit.text[i];
      return true;
    default:
      out.kind = AppMessageKind::Other;
      return true;
  }
}

}  // namespace

void* AppWindow::Create(const char* title, int width, int height) {
  // A second call returns the window already open and ignores the new title and size.
  if (gWindow) return gWindow;
  // SDL counts these starts, so each success needs exactly one matching quit, either on the
  // failure path below or in Destroy.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
  gVideoUp = true;
  // SDL installs its own SIGINT/SIGTERM handlers with SDL_INIT_EVENTS; ours take over.
  InstallCloseSignals();
  // The GL device's context needs its attributes in force when the window is made.
  GfxGLDevice::SetContextAttributes();
  gWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  // Undoes the start, so that a later Create can begin afresh.
  if (!gWindow) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    gVideoUp = false;
    return nullptr;
  }
  // SDL starts with text input on; it runs only while a text field holds the
  // focus (platform/TextInput), so an input method composes nowhere else.
  SDL_StopTextInput();
  return gWindow;
}

// The window goes before the video subsystem it belongs to. Clearing both records makes a second
// call do nothing, and lets Create run again.
void AppWindow::Destroy() {
  if (gWindow) SDL_DestroyWindow(gWindow);
  gWindow = nullptr;
  if (gVideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  gVideoUp = false;
}

void* AppWindow::Handle() { return gWindow; }

// Never waits. Close requests come first, so a full event queue cannot hold them back.
bool AppWindow::PeekMessage(AppMessage& out) {
  if (TakeCloseRequest(out)) return true;
  if (!gVideoUp) return false;
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return false;
  return Translate(e, out);
}

// Returns only with a message. Without video it sleeps in steps of 50 ms and can be ended only by
// a close request, or by video coming up.
bool AppWindow::WaitMessage(AppMessage& out) {
  for (;;) {
    if (TakeCloseRequest(out)) return true;
    if (!gVideoUp) {
      SDL_Delay(50);
      continue;
    }
    // A timeout falls through to the top of the loop, where the close count is read again.
    SDL_Event e;
    // A short timeout so that a signal's close request is seen promptly.
    if (SDL_WaitEventTimeout(&e, 50)) return Translate(e, out);
  }
}

void AppWindow::InstallCloseSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  // System calls interrupted by the signal are resumed where the system allows it, rather than
  // failing with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// Shares the signals' counter, so other threads may call it too; a waiting WaitMessage notices
// within about 50 ms.
void AppWindow::RequestClose() { gCloseRequests.fetch_add(1); }

void AppWindow::SetScreenSaverEnabled(bool enabled) {
  if (!gVideoUp) return;
  if (enabled) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

void AppWindow::ShowCursor(bool shown) {
  if (gVideoUp) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// Needs the window itself, not just video, so a call made before Create is dropped and has to be
// repeated afterwards.
void AppWindow::ConfineCursor(bool confined) {
  if (gWindow) SDL_SetWindowGrab(gWindow, confined ? SDL_TRUE : SDL_FALSE);
}

void AppWindow::GetScreenSize(int& width, int& height) {
  // The fallback size, kept when video is down, the query fails or the display reports a size that
  // is not positive. Only the first display is asked.
  width = 1024;
  height = 768;
  SDL_DisplayMode mode;
  if (gVideoUp && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    width = mode.w;
    height = mode.h;
  }
}

// Rebuilds SDL's modifier bits as the engine's own, keeping left and right apart. Bits without a
// counterpart are dropped: left shift with Caps Lock on gives kModLeftShift alone.
uint32_t AppWindow::ModifierMask(uint32_t m) {
  uint32_t mask = 0;
  if (m & KMOD_LCTRL) mask |= kModLeftControl;
  if (m & KMOD_RCTRL) mask |= kModRightControl;
  if (m & KMOD_LSHIFT) mask |= kModLeftShift;
  if (m & KMOD_RSHIFT) mask |= kModRightShift;
  if (m & KMOD_LALT) mask |= kModLeftAlt;
  if (m & KMOD_RALT) mask |= kModRightAlt;
  return mask;
}

// A size of zero or less switches the scaling of mouse positions off.
void AppWindow::SetRenderSize(int width, int height) {
  gRenderWidth = width;
  gRenderHeight = height;
}

// Keys that share a meaning keep separate codes: Return gives 0x1C and the keypad's Enter 0x9C. No
// entry uses 0, which leaves it free to mean a key the engine does not know.
uint32_t AppWindow::KeyCodeFromScancode(int scancode) {
  // The engine numbers keys as the PC keyboard's set-1 scan codes.
  static const struct {
    int sdl;
    uint8_t key;
  } kMap[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},  {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},      {SDL_SCANCODE_F2, 0x3C},     {SDL_SCANCODE_F3, 0x3D},
      {SDL_SCANCODE_F4, 0x3E},      {SDL_SCANCODE_F5, 0x3F},     {SDL_SCANCODE_F6, 0x40},
      {SDL_SCANCODE_F7, 0x41},      {SDL_SCANCODE_F8, 0x42},     {SDL_SCANCODE_F9, 0x43},
      {SDL_SCANCODE_F10, 0x44},     {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x9D},   {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_LALT, 0x38},    {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_TAB, 0x0F},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_INSERT, 0xD2},
      {SDL_SCANCODE_HOME, 0xC7},    {SDL_SCANCODE_END, 0xCF},    {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_LEFT, 0xCB},  {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_UP, 0xC8},      {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_LANG2, 0xF1},   {SDL_SCANCODE_LANG1, 0xF2},  // Hanja, Han/Yeong
      {SDL_SCANCODE_1, 0x02},       {SDL_SCANCODE_2, 0x03},      {SDL_SCANCODE_3, 0x04},
      {SDL_SCANCODE_4, 0x05},       {SDL_SCANCODE_5, 0x06},      {SDL_SCANCODE_6, 0x07},
      {SDL_SCANCODE_7, 0x08},       {SDL_SCANCODE_8, 0x09},      {SDL_SCANCODE_9, 0x0A},
      {SDL_SCANCODE_0, 0x0B},       {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_W, 0x11},
      {SDL_SCANCODE_E, 0x12},       {SDL_SCANCODE_R, 0x13},      {SDL_SCANCODE_T, 0x14},
      {SDL_SCANCODE_Y, 0x15},       {SDL_SCANCODE_U, 0x16},      {SDL_SCANCODE_I, 0x17},
      {SDL_SCANCODE_O, 0x18},       {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_S, 0x1F},       {SDL_SCANCODE_D, 0x20},      {SDL_SCANCODE_F, 0x21},
      {SDL_SCANCODE_G, 0x22},       {SDL_SCANCODE_H, 0x23},      {SDL_SCANCODE_J, 0x24},
      {SDL_SCANCODE_K, 0x25},       {SDL_SCANCODE_L, 0x26},      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_X, 0x2D},       {SDL_SCANCODE_C, 0x2E},      {SDL_SCANCODE_V, 0x2F},
      {SDL_SCANCODE_B, 0x30},       {SDL_SCANCODE_N, 0x31},      {SDL_SCANCODE_M, 0x32},
      // Punctuation, the lock keys and the numeric keypad.
      {SDL_SCANCODE_MINUS, 0x0C},   {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
      {SDL_SCANCODE_GRAVE, 0x29},   {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_COMMA, 0x33},
      {SDL_SCANCODE_PERIOD, 0x34},  {SDL_SCANCODE_SLASH, 0x35},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_KP_9, 0x49},    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
      {SDL_SCANCODE_KP_5, 0x4C},    {SDL_SCANCODE_KP_6, 0x4D},   {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_1, 0x4F},    {SDL_SCANCODE_KP_2, 0x50},   {SDL_SCANCODE_KP_3, 0x51},
      {SDL_SCANCODE_KP_0, 0x52},    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
  };
  // A plain search through the table, run once per key event; if a scancode were listed twice, the
  // first entry would win.
  for (const auto& m : kMap)
    if (m.sdl == scancode) return m.key;
  return 0;
}

}  // namespace platform

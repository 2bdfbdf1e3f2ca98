#include "foundation/Fatal.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "foundation/Z_String.h"
#include "foundation/Z_Utf8.h"
#include "platform/Debugger.h"
#include "platform/MessageBox.h"

namespace {

struct HookSlot {
  FatalHook hook;
  void* argument;
};

// Registered hooks in order; the free slots are the rest of the array.
std::mutex g_hookLock;
HookSlot g_hooks[kMaxFatalHooks];
int g_hookCount = 0;
bool g_hooksActive = false;

// -1 when no fatal message is in progress; shared by the message and the hooks.
std::atomic<int> g_reentry{-1};

char16_t g_text[kFatalTextUnits + 1];
char g_narrow[kFatalTextUnits * 3 + 1];

}  // namespace

void InitFatalHooks() {
  std::lock_guard<std::mutex> guard(g_hookLock);
  g_hookCount = 0;
  g_hooksActive = true;
}

void ShutdownFatalHooks() {
  std::lock_guard<std::mutex> guard(g_hookLock);
  g_hookCount = 0;
  g_hooksActive = false;
}

bool AddFatalHook(FatalHook hook, void* argument) {
  if (!hook) return false;
  std::lock_guard<std::mutex> guard(g_hookLock);
  if (!g_hooksActive || g_hookCount >= kMaxFatalHooks) return false;
  g_hooks[g_hookCount++] = HookSlot{hook, argument};
  return true;
}

void RunFatalHooks() {
  for (;;) {
    HookSlot slot;
    {
      std::lock_guard<std::mutex> guard(g_hookLock);
      if (!g_hooksActive || g_reentry.load() != -1 || g_hookCount == 0) return;
      slot = g_hooks[0];
      for (int i = 1; i < g_hookCount; ++i) g_hooks[i - 1] = g_hooks[i];
      --g_hookCount;
    }
    slot.hook(slot.argument);  // outside the lock: a hook may register or fail again
  }
}

void ShowFatalMessage(const Z_String& message) {
  if (g_reentry.fetch_add(1) + 1 == 0) {
    // "%s\n" into a buffer of 1024 units: at most 1023 units of text and the line feed.
    const char16_t* text = message.GetWide();
    size_t length = static_cast<size_t>(message.GetLength());
    size_t keep = length < kFatalTextUnits - 1 ? length : kFatalTextUnits - 1;
    // Never end on the first half of a surrogate pair.
    if (keep > 0 && keep < length && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
    for (size_t i = 0; i < keep; ++i) g_text[i] = text[i];
    g_text[keep] = u'\n';
    g_text[keep + 1] = 0;
    uint64_t bytes = Z_Utf8::FromUtf16(g_narrow, sizeof g_narrow - 1, g_text, keep + 1);
    g_narrow[bytes] = '\0';
    platform::ShowErrorBox("Zorvik Fatal", g_narrow);
  } else if (platform::IsDebuggerAttached()) {
    platform::BreakIntoDebugger();
  }
  g_reentry.fetch_sub(1);
}

bool IsDebuggerAttached() { return platform::IsDebuggerAttached(); }

void FatalError(const Z_String& text) {
  RunFatalHooks();
  ShowFatalMessage(text);
  if (platform::IsDebuggerAttached()) platform::BreakIntoDebugger();
  // No static teardown: other threads (a loading worker) may still be running.
  std::fflush(nullptr);
  _exit(1);
}

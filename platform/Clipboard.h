#pragma once
#include <string>

// The desktop's clipboard as UTF-8 text, over SDL's (which needs the video
// subsystem up). Tests choose the memory backend: a process-local text that
// behaves the same without a display.
namespace platform {

class Clipboard {
 public:
  static bool HasText();
  // False (out untouched) when there is no text.
  static bool GetText(std::string& out);
  static bool SetText(const std::string& text);
  static void UseMemoryBackend(bool memory);
  // Empties the memory backend's text.
  static void ClearMemory();
};

}  // namespace platform

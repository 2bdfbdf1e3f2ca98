#pragma once
#include <cstdint>
#include <string>

class Z_String;

// Tells the player on screen that a saved game, a quick save, a recording or
// a replay failed: the interface's message box shows what failed with the
// file's bare name and why, in texts of the interface text table. The trace
// gets the same line. The battle or the front end goes on under the message.
class FileMessages {
 public:
  // What failed: each text takes the file's name, then the reason, at its
  // two "%s" marks.
  enum What : uint32_t {
    kLoadFailed = 9600,
    kSaveFailed = 9601,
    kRecordFailed = 9602,
    kPlayFailed = 9603,
  };
  // Why.
  enum Reason : uint32_t {
    kUnreadable = 9610,    // missing, or it would not open
    kDamaged = 9611,       // damaged or cut short
    kNotWritten = 9612,    // the disk is full or the file may not grow; the earlier file stays
    kOtherVersion = 9613,  // made by another version of the game
  };
  static constexpr uint32_t kTextTable = 0;

  // detail, when given, is a line of its own under the message (why a
  // saved game's load failed, as the loader named it); it is data, never a
  // pattern.
  static void Show(What what, const Z_String& path, Reason reason, const std::string& detail = {});
  // On the main thread, each frame: the messages reported since, in order.
  static void ShowPending();
  // How many failures were reported since start-up.
  static uint32_t ReportCount();
  // The message's text: the pattern's "%s" marks take the name and the reason
  // in turn (the texts are never used as a format themselves).
  static std::u16string Compose(const std::u16string& pattern, const std::u16string& name,
                                const std::u16string& reason);
  // The last part of an engine or host path ('\' or '/').
  static std::u16string BareName(const Z_String& path);
};

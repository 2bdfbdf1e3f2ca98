/*
 * Turns a file failure into one text for the player and holds it until the main thread can show
 * it. Show builds the text, traces it and queues it; ShowPending empties the queue into message
 * boxes. The mutex covers just the queue and the report count, so text lookup and tracing run
 * outside it.
 */
#include "game/FileMessages.h"

#include <mutex>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "game/Trace.h"
#include "hud/InterfaceMessageBox.h"
#include "platform/FileSystem.h"

namespace {

std::mutex gFileMessageLock;
std::vector<std::u16string> gFileMessagesPending;
uint32_t gFileMessageReports = 0;

// An empty result stands for a missing text, which Show tests to choose its fallback pattern.
std::u16string MessageTableText(uint32_t id) {
  Z_TextTable* table = Z_TextTable::Acquire(FileMessages::kTextTable);
  Z_String text;
  const bool found = Z_TextTable::GetText(table, id, text);
  if (table) Z_TextTable::Release(table);
  return found ? std::u16string(text.GetWide(), size_t(text.GetLength())) : std::u16string();
}

// Each UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair leaves two.
std::string MessageTraceText(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

}  // namespace

std::u16string FileMessages::BareName(const Z_String& path) {
  // The name as the folder spells it when the file is there (engine paths
  // match any case, and the one asked for may differ).
  std::u16string p(path.GetWide(), size_t(path.GetLength()));
  const std::string host = platform::ResolvePath(path.GetNarrow());
  if (!p.empty() && platform::KindOf(host) != platform::EntryKind::Missing) {
    Z_String found(host.c_str());
    p.assign(found.GetWide(), size_t(found.GetLength()));
  }
  const size_t slash = p.find_last_of(u"\\/");
  return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

std::u16string FileMessages::Compose(const std::u16string& pattern, const std::u16string& name,
                                     const std::u16string& reason) {
  std::u16string out;
  const std::u16string* args[2] = {&name, &reason};
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's') {
      // Inserted text is not scanned again: "%s: %s" with name "a%s" and reason "r" gives "a%s:
      // r". A third mark is dropped.
      if (next < 2) out += *args[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

void FileMessages::Show(What what, const Z_String& path, Reason reason, const std::string& detail) {
  std::u16string pattern = MessageTableText(what);
  // A table without the texts still names the file.
  if (pattern.empty()) pattern = u"%s: %s";
  std::u16string text = Compose(pattern, BareName(path), MessageTableText(reason));
  if (!detail.empty()) {
    text += u'\n';
    // The unsigned step stops sign extension where char is signed: byte 0xE9 becomes U+00E9, not
    // U+FFE9.
    for (char c : detail) text += char16_t(static_cast<unsigned char>(c));
  }
  trace::Line("message", MessageTraceText(text).c_str());
  std::lock_guard<std::mutex> guard(gFileMessageLock);
  // Counted before the cap, so ten reports with none shown leave eight queued and a count of ten.
  ++gFileMessageReports;
  // A burst of failures cannot grow the queue without bound.
  if (gFileMessagesPending.size() < 8) gFileMessagesPending.push_back(text);
}

void FileMessages::ShowPending() {
  std::vector<std::u16string> texts;
  {
    // The lock ends before any box opens, so a failure reported meanwhile can still take it; its
    // message waits for the next call.
    std::lock_guard<std::mutex> guard(gFileMessageLock);
    texts.swap(gFileMessagesPending);
  }
  for (const std::u16string& text : texts) InterfaceMessageBox::Show(text);
}

uint32_t FileMessages::ReportCount() {
  std::lock_guard<std::mutex> guard(gFileMessageLock);
  return gFileMessageReports;
}

/*
 * Plays the recorded lines of dialogue actors and shows their subtitles. Init sorts the database
 * rows into one list per actor, ordered by key; LoadActor adds the actor's text table and name
 * under a use count. PlayLine then takes the subtitle from the table and the recording from the
 * row found by key. Each started recording holds one of a fixed set of records until its stream's
 * end callback, which may run on another thread, frees it under the lock. Speech and subtitles are
 * both off after Init and after Reset.
 */
#include "audio/DialogueSpeech.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/SoundStreamMixer.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Registry.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "hud/TextLineArea.h"

uint8_t DialogueSpeech::speechEnabled_ = 0;
uint8_t DialogueSpeech::subtitlesEnabled_ = 0;
uint8_t DialogueSpeech::muted_ = 0;
float DialogueSpeech::volume_ = 1.0f;
float DialogueSpeech::rememberedVolume_ = 1.0f;

namespace {

// The row both names the database record and selects the recording in the archive.
struct LineEntry {
  uint32_t key = 0;
  int32_t row = 0;
};

// A playing line. The stream's end callback names it by index and serial, never by
// address: a callback that comes late (after a reset, or from a stream the record no
// longer holds) finds a different serial and leaves the record alone.
struct PlayingLine {
  uint32_t actor = 0;
  uint32_t handle = 0;  // 0 while the stream is being started
  uint32_t serial = 0;
  bool inUse = false;
};

// Must also stay within 256, because CallbackData keeps the index in one byte.
constexpr uint32_t kRecords = 64;  // more than the streams that can play at once

uint32_t gUseCounts[DialogueSpeech::kActors];
Z_TextTable* gTables[DialogueSpeech::kActors];
Z_String gNames[DialogueSpeech::kActors];
std::vector<LineEntry> gLineLists[DialogueSpeech::kActors];
Z_Archive* gArchive = nullptr;

// Guards the playing lines, the serials and the actors' tables.
std::mutex gLock;
PlayingLine gRecords[kRecords];
// Never set back, not even by Reset, so a late callback cannot match a record that has been reused
// since.
uint32_t gSerial = 0;
bool gInitialised = false;

bool ValidActor(int32_t a) { return a >= 0 && a < DialogueSpeech::kActors; }

// Index in the low byte, serial above it: index 3 with serial 5 gives 0x503. A 64-bit pointer
// holds the whole serial.
void* CallbackData(uint32_t index, uint32_t serial) {
  return reinterpret_cast<void*>((static_cast<uintptr_t>(serial) << 8) | index);
}

void FreeAllRecords() {
  for (PlayingLine& r : gRecords) r = PlayingLine{};
}

// Returns a copy so that callers can stop the streams after the lock is released; OnLineEnded
// takes the same lock, which is not recursive. Records still waiting for a handle are left out, as
// there is nothing to stop yet.
std::vector<uint32_t> PlayingHandles() {
  std::vector<uint32_t> handles;
  std::lock_guard<std::mutex> hold(gLock);
  for (const PlayingLine& r : gRecords) {
    if (r.inUse && r.handle != 0) handles.push_back(r.handle);
  }
  return handles;
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

}  // namespace

void DialogueSpeech::Init(Z_Archive* dialogue) {
  gArchive = dialogue;
  speechEnabled_ = 0;
  subtitlesEnabled_ = 0;
  for (int32_t a = 0; a < kActors; ++a) {
    gUseCounts[a] = 0;
    gTables[a] = nullptr;
    gNames[a].Clear();
    gLineLists[a].clear();
  }
  rememberedVolume_ = 1.0f;
  // Cleared before SetVolume, which would otherwise store the level only as the remembered one.
  muted_ = 0;
  SetVolume(1.0f);
  {
    std::lock_guard<std::mutex> hold(gLock);
    FreeAllRecords();
  }

  uint32_t value = 0;
  // The registry value holds the bits of a float, not a number to convert: 0x3F000000 is 0.5.
  // SetVolume clamps whatever comes out.
  if (Z_Registry::ReadValue(Z_String(u"DialogVolume"), value)) SetVolume(std::bit_cast<float>(value));
  if (Z_Registry::ReadValue(Z_String(u"DialogMute"), value)) Mute(value != 0);

  for (int32_t row = 0; row < kLines; ++row) {
    const MusicRecord* r = GetDialogueLineRecord(row);
    if (!r || !r->present) continue;
    // A line of no actor (-1) is only a recording; one outside the actors has no list.
    if (!ValidActor(r->field1)) continue;
    gLineLists[r->field1].push_back(LineEntry{static_cast<uint32_t>(r->field2), row});
  }
  for (auto& list : gLineLists) {
    // FindLineRow's binary search needs this order. The sort is stable, so of two rows with the
    // same key the lower one is found.
    std::stable_sort(list.begin(), list.end(), [](const LineEntry& x, const LineEntry& y) { return x.key < y.key; });
  }
  std::lock_guard<std::mutex> hold(gLock);
  gInitialised = true;
}

void DialogueSpeech::Shutdown() {
  if (!gInitialised) return;
  // Must come before the flag is cleared: Reset does nothing once it is 0, and OnLineEnded would
  // ignore the stopped streams.
  Reset();
  std::lock_guard<std::mutex> hold(gLock);
  gInitialised = false;
}

void DialogueSpeech::Reset() {
  if (!gInitialised) return;
  // The stops run OnLineEnded at once, which takes the dialogue lock: so no lock here.
  for (uint32_t h : PlayingHandles()) GameAudio::StopStream(h, 0.0f);
  const auto start = std::chrono::steady_clock::now();
  // Gives the stopped streams time to end, but for kResetWaitMs at most; after that the reset goes
  // on regardless.
  while (AnyLinePlaying() &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kResetWaitMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard<std::mutex> hold(gLock);
  for (int32_t a = 0; a < kActors; ++a) {
    // One release per actor whatever its use count, since LoadActor acquires the table only on the
    // first load.
    if (gTables[a]) Z_TextTable::Release(gTables[a]);
    gTables[a] = nullptr;
    gNames[a].Clear();
    gUseCounts[a] = 0;
  }
  speechEnabled_ = 0;
  subtitlesEnabled_ = 0;
  // Also drops records whose callback has not come; it will find them unused, or reused under
  // another serial.
  FreeAllRecords();
}

bool DialogueSpeech::IsActorLoaded(int32_t a) {
  return ValidActor(a) && (gUseCounts[a] != 0 || gTables[a] != nullptr || !gNames[a].IsEmpty());
}

uint32_t DialogueSpeech::UseCount(int32_t a) { return ValidActor(a) ? gUseCounts[a] : 0; }

bool DialogueSpeech::LoadActor(int32_t a) {
  if (!ValidActor(a)) return false;
  // A repeated load only adds a use, and each one needs its own UnloadActor.
  if (IsActorLoaded(a)) {
    ++gUseCounts[a];
    return true;
  }
  const SoundBankRecord* r = GetSoundBankRecord(a);
  if (!r || !r->present || r->field3.Int() < 0) return false;
  // Acquired before any of the actor's state changes, so a failed load leaves the actor unloaded.
  Z_TextTable* table = Z_TextTable::Acquire(static_cast<uint32_t>(r->field3.Int()));
  if (!table) return false;
  Z_String name;
  // The name is optional: without a positive text number, or without the interface table, the
  // actor loads with an empty one.
  if (r->field7.Int() > 0) {
    if (Z_TextTable* ui = Z_TextTable::Acquire(kInterfaceTextTable)) {
      Z_TextTable::GetText(ui, static_cast<uint32_t>(r->field7.Int()), name);
      Z_TextTable::Release(ui);
    }
  }
  std::lock_guard<std::mutex> hold(gLock);
  gTables[a] = table;
  gUseCounts[a] = 1;
  gNames[a] = name;
  return true;
}

void DialogueSpeech::ActorName(int32_t a, Z_String& out) {
  out.Clear();
  if (!ValidActor(a)) return;
  std::lock_guard<std::mutex> hold(gLock);
  out = gNames[a];
}

bool DialogueSpeech::LineText(int32_t a, uint32_t key, Z_String& out) {
  out.Clear();
  if (!ValidActor(a)) return false;
  std::lock_guard<std::mutex> hold(gLock);
  return gTables[a] && Z_TextTable::GetText(gTables[a], key, out);
}

void DialogueSpeech::UnloadActor(int32_t a) {
  if (!IsActorLoaded(a)) return;
  // The count is unsigned, so taking one from 0 would wrap. An actor loaded twice drops to 1 here
  // and keeps its table until the second unload.
  if (gUseCounts[a] > 0) --gUseCounts[a];
  if (gUseCounts[a] != 0) return;
  std::lock_guard<std::mutex> hold(gLock);
  if (gTables[a]) Z_TextTable::Release(gTables[a]);
  gTables[a] = nullptr;
  gNames[a].Clear();
}

void DialogueSpeech::UnloadAllActors() {
  // Takes one use from each actor, so one that was loaded twice stays loaded; Reset is what drops
  // every use at once.
  for (int32_t a = 0; a < kActors; ++a) UnloadActor(a);
}

bool DialogueSpeech::PlayLine(int32_t a, uint32_t key, uint32_t& outMs, uint32_t extraMs, bool withName,
                              bool showSubtitle) {
  outMs = 0;
  if (!ValidActor(a)) return false;
  const float length = GetLineLength(a, key);
  // Seconds to milliseconds, so 2.5 becomes 2500; a line without a recording gives 0. The caller
  // gets this length even when speech is off or the line then fails.
  outMs = length > 0.0f ? static_cast<uint32_t>(std::min(length * 1000.0f, 4294967295.0f)) : 0;
  bool subtitleOk = true;
  if (showSubtitle) {
    // A long line and a generous wait must not wrap round to a short subtitle.
    const uint64_t duration = std::min<uint64_t>(uint64_t{outMs} + extraMs, 0xFFFFFFFFu);
    subtitleOk = ShowSubtitle(a, key, static_cast<uint32_t>(duration), withName);
  }
  // Tried even if the subtitle failed; the result is true only if both parts succeeded.
  const bool audioOk = PlayLineAudio(a, key);
  return subtitleOk && audioOk;
}

bool DialogueSpeech::ShowSubtitle(int32_t a, uint32_t key, uint32_t durationMs, bool withName) {
  Z_String text;
  // Looked up before the subtitle switch is tested, so a missing text is reported even with
  // subtitles off.
  if (!gTables[a] || !Z_TextTable::GetText(gTables[a], key, text)) return false;
  if (!subtitlesEnabled_) return true;
  const SoundBankRecord* r = GetSoundBankRecord(a);
  if (!r || !r->present) return false;
  if (withName) {
    // Joined piece by piece: the texts are data and never a format.
    Z_String line(gNames[a]);
    line.Append(Z_String(u": "));
    line.Append(text);
    text = line;
  }
  Z_Color color;
  // The record's channels run from 0 to 255 and the colour's from 0 to 1, so 128 becomes about
  // 0.5.
  color.Set(static_cast<float>(r->field4) / 255.0f, static_cast<float>(r->field5) / 255.0f,
            static_cast<float>(r->field6) / 255.0f, 1.0f);
  const std::u16string line(text.GetWide(), size_t(text.GetLength()));
  // Capped at the largest signed value, because a longer duration would turn negative in the cast.
  const int32_t hold = static_cast<int32_t>(std::min<uint32_t>(durationMs, 0x7FFFFFFFu));
  TextLineArea::Area(TextLineArea::kCinematicLower).AddTimedColoredText(line, hold, color);
  TextLineArea::Area(TextLineArea::kCinematicUpper).AddTimedColoredText(line, hold, color);
  return true;
}

int32_t DialogueSpeech::FindLineRow(int32_t a, uint32_t key) {
  if (!ValidActor(a)) return -1;
  const std::vector<LineEntry>& list = gLineLists[a];
  // Finds the first entry whose key is not smaller than the one sought, which may be a larger key
  // or the end; hence the test for equality below.
  auto it = std::lower_bound(list.begin(), list.end(), key, [](const LineEntry& e, uint32_t k) { return e.key < k; });
  return it != list.end() && it->key == key ? it->row : -1;
}

float DialogueSpeech::GetLineLength(int32_t a, uint32_t key) {
  const int32_t row = FindLineRow(a, key);
  return row < 0 ? 0.0f : GameAudio::GetStreamLength(row, gArchive);
}

bool DialogueSpeech::PlayLineAudio(int32_t a, uint32_t key) {
  // Speech switched off counts as success, so PlayLine then depends on the subtitle alone.
  if (!speechEnabled_) return true;
  const int32_t row = FindLineRow(a, key);
  if (row < 0) return false;
  uint32_t index = kRecords;
  uint32_t serial = 0;
  {
    std::lock_guard<std::mutex> hold(gLock);
    for (uint32_t i = 0; i < kRecords; ++i) {
      if (!gRecords[i].inUse) {
        index = i;
        break;
      }
    }
    if (index == kRecords) return false;
    serial = ++gSerial;
    // Reserved with handle 0 before the stream starts, so that even an immediate callback finds
    // its record. The lock is released before PlayStream because that callback takes it.
    gRecords[index] = PlayingLine{static_cast<uint32_t>(a), 0, serial, true};
  }
  // A short recording may end on the timer thread before PlayStream returns: its
  // callback then frees the record, and the handle below finds it gone.
  const uint32_t handle = GameAudio::PlayStream(row, gArchive, kLinePriority, 0, volume_, &DialogueSpeech::OnLineEnded,
                                                CallbackData(index, serial));
  std::lock_guard<std::mutex> hold(gLock);
  PlayingLine& r = gRecords[index];
  // By now the record may have been freed and taken by another line; the serial shows whether it
  // is still this one's.
  if (r.inUse && r.serial == serial) {
    if (handle == 0) {
      r = PlayingLine{};  // a line that never started keeps no record
    } else {
      r.handle = handle;
    }
  }
  return handle != 0;
}

void DialogueSpeech::OnLineEnded(uint32_t handle, void* data) {
  const uintptr_t bits = reinterpret_cast<uintptr_t>(data);
  const uint32_t index = static_cast<uint32_t>(bits & 0xFF);
  const uint32_t serial = static_cast<uint32_t>(bits >> 8);
  std::lock_guard<std::mutex> hold(gLock);
  // The index byte can reach 255, beyond the records, so it is checked before use.
  if (!gInitialised || index >= kRecords) return;
  PlayingLine& r = gRecords[index];
  // Only while the record still holds this stream, or is still waiting for its handle.
  if (r.inUse && r.serial == serial && (r.handle == handle || r.handle == 0)) r = PlayingLine{};
}

void DialogueSpeech::Disable() {
  // Switched off first, so that no later call starts a line while the others fade out.
  speechEnabled_ = 0;
  // The records go when the fades end, through OnLineEnded.
  for (uint32_t h : PlayingHandles()) GameAudio::StopStream(h, 0.5f);
}

bool DialogueSpeech::AnyLinePlaying() {
  for (uint32_t h : PlayingHandles()) {
    // Asks the mixer, not the records, so a line still waiting for its handle is not seen here
    // although PlayingLineCount includes it.
    if (SoundStreamMixer::IsActive(h)) return true;
  }
  return false;
}

uint32_t DialogueSpeech::PlayingLineCount() {
  std::lock_guard<std::mutex> hold(gLock);
  uint32_t n = 0;
  for (const PlayingLine& r : gRecords) n += r.inUse ? 1 : 0;
  return n;
}

void DialogueSpeech::SetVolume(float volume) {
  const float v = Clamp01(volume);
  // While muted the new level is only remembered: muted at 0.8 and then set to 0.3, the volume
  // stays 0 and unmuting gives 0.3.
  if (muted_) {
    rememberedVolume_ = v;
  } else {
    volume_ = v;
  }
}

void DialogueSpeech::Mute(bool on) {
  // A second mute would otherwise remember the muted 0 and lose the real level.
  if (on == (muted_ != 0)) return;
  if (on) {
    rememberedVolume_ = volume_;
    volume_ = 0.0f;
    muted_ = 1;
  } else {
    muted_ = 0;
    volume_ = rememberedVolume_;
  }
}

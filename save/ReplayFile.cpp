/*
 * Records a game as a stream of length-prefixed records and plays such a stream back. A recording
 * goes through StartRecording, WriteRecord and FinishRecording, and its file appears at its path
 * only when the last of these closes it. Playback loads the whole file into memory, restores the
 * game record and the AI profiles, and then hands out records from a moving read position. One
 * shared object serves both uses, so starting either ends the other. The remaining functions
 * classify records, find replay files and deal with recordings that were left unfinished.
 */
#include "save/ReplayFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "ai/AIProfileList.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileSystem.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "save/ProfileManager.h"

// Callbacks into the game; each is tested before use, so one left unset is skipped.
ReplayFile::Services ReplayFile::services;

namespace {

// Stores the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// GetU32 reverses it.
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool WriteBytes(Z_File& file, const std::vector<uint8_t>& bytes) {
  return bytes.empty() || file.Write(bytes.data(), 1, uint32_t(bytes.size()));
}

// The file's bytes, when it opens and is not larger than limit.
bool ReadWholeFile(const Z_String& path, uint64_t limit, std::vector<uint8_t>& out) {
  out.clear();
  Z_File file;
  uint64_t size = 0;
  // The size is checked before memory is set aside, which also keeps a damaged or foreign file of
  // huge size out.
  if (!file.Open(path) || !file.GetSize(size) || size > limit) return false;
  out.resize(size_t(size));
  return size == 0 || file.Read(out.data(), 1, uint32_t(size));
}

}  // namespace

ReplayFile& ReplayFile::Instance() {
  static ReplayFile file;
  return file;
}

ReplayFile::ReplayFile() : file_(std::make_unique<Z_File>()) {}

ReplayFile::~ReplayFile() { FinishRecording(); }

// The flag alone is not enough: the file must also be open and writable.
bool ReplayFile::IsRecording() const { return recording_ && file_->IsOpen() && file_->CanWrite(); }

// Leaves recording_ and playing_ alone, so callers set those themselves.
void ReplayFile::CloseFile() {
  // A recording closed without being finished never replaces the file at
  // its path.
  if (file_->IsOpen()) file_->Discard();
  bytes_.clear();
  bytes_.shrink_to_fit();
  readAt_ = 0;
  open_ = false;
}

bool ReplayFile::StartRecording(const Z_String& path) {
  CloseFile();
  playing_ = false;
  if (!file_->Create(path, false, true)) return false;
  // The bytes at 8 and 24 stay zero for now: the player's slot and the byte total are filled in by
  // FinishRecording.
  uint8_t header[kHeaderBytes] = {};
  PutU32(header, kMagic);
  PutU32(header + 4, kVersionBits);
  PutU32(header + 12, 0xFFFFFFFFu);  // no sync-check buffer follows the records
  Z_ByteWriter start;
  if (services.writeGameRecord) services.writeGameRecord(start);
  // The game record comes first and the AI profiles second; OpenForPlayback reads them in that
  // order with nothing between to mark the boundary.
  AIProfileList::Instance().Save(start, true);
  if (!file_->Write(header, 1, kHeaderBytes) || !WriteBytes(*file_, start.Bytes())) {
    file_->Discard();
    return false;
  }
  byteTotal_ = 0;
  recording_ = true;
  recordingPath_ = std::make_unique<Z_String>(path);
  if (services.recordingStarted) services.recordingStarted();
  return true;
}

// Writes a four-byte length and then the bytes. A length of 0 is allowed, even with a null
// pointer, and ReadRecord takes it as the end of a turn's data.
bool ReplayFile::WriteRecord(const uint8_t* bytes, uint32_t length) {
  if (!IsRecording() || length > kMaxRecord || (length != 0 && !bytes)) return false;
  // Counts the length field too: a 12-byte record adds 16. The header and the starting data are
  // not part of the total.
  byteTotal_ += length + 4;
  uint8_t size[4];
  PutU32(size, length);
  if (file_->Write(size, 1, 4) && (length == 0 || file_->Write(bytes, 1, length))) return true;
  // A length without its bytes would end every later playback there.
  file_->Discard();
  recording_ = false;
  if (services.recordingFailed && recordingPath_) services.recordingFailed(*recordingPath_);
  return false;
}

bool ReplayFile::WritePlayerDroppedRecord(int32_t slot) {
  uint8_t r[12];
  PutU32(r, kSpecialMarker);
  PutU32(r + 4, kKindDropped);
  PutU32(r + 8, uint32_t(slot));
  return WriteRecord(r, 12);
}

bool ReplayFile::WriteEndRecord() {
  uint8_t r[8];
  PutU32(r, kSpecialMarker);
  PutU32(r + 4, kKindEnd);
  return WriteRecord(r, 8);
}

bool ReplayFile::FinishRecording() {
  if (!file_->IsOpen() && !open_) return false;
  // Taken before the end record is written, because a failed write clears recording_ and the two
  // states are compared afterwards.
  const bool wasRecording = IsRecording();
  // Does nothing during playback, as WriteRecord refuses when no recording runs. It must come
  // before the total is stored, since it adds 12 bytes to it.
  WriteEndRecord();
  if (wasRecording && !IsRecording()) {
    // The end record could not be written: the recording is gone.
    CloseFile();
    return false;
  }
  if (wasRecording) {
    // The header's slot and byte total are written in place; the file then
    // appears at its path whole.
    uint8_t slot[4], total[4];
    PutU32(slot, services.localPlayerSlot ? services.localPlayerSlot() : 0);
    PutU32(total, byteTotal_);
    if (!file_->Seek(8) || !file_->Write(slot, 1, 4) || !file_->Seek(24) || !file_->Write(total, 1, 4) ||
        !file_->Close())
      return false;
  }
  CloseFile();
  recording_ = playing_ = false;
  return true;
}

bool ReplayFile::OpenForPlayback(const Z_String& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kMaxFileBytes, bytes)) {
    CloseFile();
    recording_ = false;
    return false;
  }
  return OpenForPlayback(std::move(bytes));
}

bool ReplayFile::OpenForPlayback(std::vector<uint8_t> bytes) {
  CloseFile();
  recording_ = false;
  bytes_ = std::move(bytes);
  // The size test stands first, so that the version and magic are read from bytes that exist.
  if (bytes_.size() < kHeaderBytes || GetU32(bytes_.data() + 4) != kVersionBits ||
      GetU32(bytes_.data()) != kMagic) {
    CloseFile();
    return false;
  }
  // The record and the profiles are read aside and take effect together.
  Z_ByteReader in(bytes_.data() + kHeaderBytes, bytes_.size() - kHeaderBytes);
  AIProfileList profiles;
  if ((services.readGameRecord && !services.readGameRecord(in)) || !profiles.Load(in, true)) {
    CloseFile();
    return false;
  }
  // Reached only when both parts have been read, so a file that breaks off in the profiles leaves
  // the running game's settings as they were.
  if (services.commitGameRecord) services.commitGameRecord();
  AIProfileList::Instance() = profiles;
  // The first record begins where the reader stopped: with 1000 bytes in the file and 600
  // remaining, that is 400.
  readAt_ = bytes_.size() - in.Remaining();
  if (services.afterPlaybackOpened) services.afterPlaybackOpened();
  open_ = playing_ = true;
  return true;
}

// False can mean the end of playback or just the end of a turn's data. After an empty record the
// position moves on by 4 and later calls go on reading; at the end it stays at the file's size. On
// false, length may still hold the size of a record that did not fit.
bool ReplayFile::ReadRecord(uint8_t* buffer, uint32_t capacity, uint32_t& length) {
  length = 0;
  if (!IsPlaying()) return false;
  Z_ByteReader in(bytes_.data() + readAt_, bytes_.size() - readAt_);
  if (!in.ReadU32(length)) {
    readAt_ = bytes_.size();  // a length cut short by the end of the file
    return false;
  }
  if (length == 0) {
    // An empty record ends its turn's data; the next read goes on after it.
    readAt_ += 4;
    return false;
  }
  if (in.Remaining() < length || length > capacity || !buffer) {
    // A record cut short by the end of the file, or one the turn code could
    // not hold, ends playback as the end of the file does.
    readAt_ = bytes_.size();
    return false;
  }
  std::memcpy(buffer, bytes_.data() + readAt_ + 4, length);
  readAt_ += 4ull + length;
  return true;
}

// A record that is too short for the marker, or starts with another value, is ordinary turn data.
// A marker without a kind after it gives 0.
uint32_t ReplayFile::GetRecordKind(const uint8_t* record, uint32_t length) {
  if (length < 4 || GetU32(record) != kSpecialMarker) return kKindTurn;
  return length >= 8 ? GetU32(record + 4) : 0;
}

int32_t ReplayFile::GetDroppedPlayer(const uint8_t* record, uint32_t length) {
  if (length < 12 || GetU32(record) != kSpecialMarker || GetU32(record + 4) != kKindDropped) return -1;
  uint32_t slot = GetU32(record + 8);
  // Compared as unsigned, so a stored -1 also falls outside 0..9 and gives -1.
  return slot < 10 ? int32_t(slot) : -1;
}

// Returns 0 for a usable header, 1 for another version and 2 for a file that cannot be read or has
// the wrong magic. The version is tested first, so a file with both wrong gives 1.
int32_t ReplayFile::CheckReplayFileHeader(const Z_String& path) {
  Z_File file;
  uint8_t header[kHeaderBytes];
  if (!file.Open(path) || !file.Read(header, 1, kHeaderBytes)) return 2;
  if (GetU32(header + 4) != kVersionBits) return 1;
  return GetU32(header) == kMagic ? 0 : 2;
}

bool ReplayFile::BuildReplayFilePath(Z_String& out) {
  out.Clear();
  Z_String profile;
  ProfileManager::GetReplayProfileName(profile);
  // The profile's name becomes part of a path, so one that is not a bare file name is refused and
  // out stays empty.
  if (!IsBareFileName(profile)) return false;
  Z_String path((platform::BaseFolder() + "Replays\\Replay_").c_str());
  path.Append(profile);
  path.Append(Z_String(".kvp"));
  out = path;
  return true;
}

// The profile's own subfolder is tried before the common folder, so a replay there hides one of
// the same name in "Replays". The name is used as given, with no extension added.
bool ReplayFile::FindReplayFile(const Z_String& name, Z_String& out) {
  out.Clear();
  if (!IsBareFileName(name)) return false;
  Z_String profile;
  ProfileManager::GetReplayProfileName(profile);
  const Z_String base((platform::BaseFolder() + "Replays\\").c_str());
  Z_String candidates[2];
  if (IsBareFileName(profile)) {
    candidates[0] = base;
    candidates[0].Append(profile);
    candidates[0].Append(Z_String("\\"));
    candidates[0].Append(name);
  }
  candidates[1] = base;
  candidates[1].Append(name);
  for (const Z_String& path : candidates) {
    Z_File probe;
    if (!path.IsEmpty() && probe.Open(path)) {
      out = path;
      return true;
    }
  }
  return false;
}

// Sorts the leftovers into one winner per replay name and a list to delete, then renames the
// winners into place. Files are not deleted until both passes are over.
ReplayFile::Leftovers ReplayFile::FinishLeftoverRecordings() {
  Leftovers result;
  std::string folder = platform::ResolvePath(platform::BaseFolder() + "Replays");
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, "*.tmp*", entries)) return result;
  if (folder.empty() || folder.back() != '/') folder += '/';
  using Stamp = std::tuple<int, int, int, int, int, int, int>;
  const auto stamp = [](const std::string& path, Stamp& out) {
    platform::FileTime t;
    if (!platform::GetLastWriteTime(path, t)) return false;
    out = Stamp(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    return true;
  };
  const auto isReplayName = [](const std::string& name) {
    if (name.size() < 5) return false;
    std::string ending = name.substr(name.size() - 4);
    // Setting bit 0x20 turns capital letters into small ones and leaves the dot as it is, so
    // ".KVP" matches too.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](char c) { return char(c | 0x20); });
    return ending == ".kvp";
  };
  struct Candidate {
    std::string temp;
    Stamp time;
  };
  // Per replay name, the newest leftover that holds a whole header of this version.
  std::map<std::string, Candidate> newest;
  std::vector<std::string> doomed;
  for (const platform::FolderEntry& e : entries) {
    if (e.isFolder) continue;
    const std::string path = folder + e.name;
    const std::string target = platform::DiskFile::LeftoverTarget(path);
    // No target means the name is not that of a leftover, so the file is left alone and not
    // deleted.
    if (target.empty()) continue;
    Candidate c{path, Stamp()};
    // The stamp call also fills c.time, which the comparison below relies on.
    const bool usable = isReplayName(target) && platform::IsRegularFile(path) && stamp(path, c.time) &&
                        CheckReplayFileHeader(Z_String(path.c_str())) == 0;
    if (!usable) {
      doomed.push_back(path);
      continue;
    }
    auto at = newest.find(target);
    if (at == newest.end()) {
      newest.emplace(target, c);
    } else if (c.time > at->second.time) {
      doomed.push_back(at->second.temp);
      at->second = c;
    } else {
      doomed.push_back(path);
    }
  }
  for (const auto& [target, c] : newest) {
    Stamp existing;
    // Only a strictly newer replay keeps its place; one with the same time is replaced.
    const bool replayIsNewer = platform::IsRegularFile(target) && stamp(target, existing) && existing > c.time;
    if (!replayIsNewer && platform::RenameEntry(c.temp, target)) {
      ++result.finished;
      result.finishedNames.push_back(target.substr(target.find_last_of('/') + 1));
    } else {
      doomed.push_back(c.temp);
    }
  }
  // Counts the files really removed, so the number can be lower than the length of the list.
  for (const std::string& path : doomed)
    if (platform::RemoveFile(path)) ++result.removed;
  return result;
}

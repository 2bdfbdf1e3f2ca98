#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;
class Z_String;

// The record of a game as the turn code executed it: a 28-byte header, the
// game record and the computer-player profiles, then every player's turn
// packet in execution order, with special records for a dropped player and
// the end. One object serves both directions: idle, recording or playing.
//
// A record is a u32 length and that many bytes; a record whose first u32 is
// 100 is special and its second u32 is its kind (2 dropped player + slot, 3 end).
//
// A recording is written to a file made with Z_File::Create: it appears at
// its path, whole, when FinishRecording closes it (an unfinished recording
// leaves the earlier replay of that path as it was). Playback reads the whole
// file into memory when it opens.
class ReplayFile {
 public:
  static constexpr uint32_t kMagic = 0x0BADF00D;
  static constexpr uint32_t kVersionBits = 0x3F81480A;  // 1.010011f
  static constexpr uint32_t kHeaderBytes = 28;
  static constexpr uint32_t kMaxRecord = 1024;  // the turn code's packet buffer
  static constexpr uint32_t kSpecialMarker = 100;
  static constexpr uint32_t kKindTurn = 1;
  static constexpr uint32_t kKindDropped = 2;
  static constexpr uint32_t kKindEnd = 3;
  // Playback refuses files larger than this (a replay holds commands only).
  static constexpr uint64_t kMaxFileBytes = 256ull << 20;

  // What the replay needs of the game above it, installed by the shell.
  // Without them the file holds no game record, playback reads none and the
  // local slot is written as 0.
  struct Services {
    // The game record with its inline version words.
    void (*writeGameRecord)(Z_ByteWriter& out) = nullptr;
    // Reads a game record into a scratch copy; false for a bad record.
    bool (*readGameRecord)(Z_ByteReader& in) = nullptr;
    // Makes the scratch copy the game setup and sets game mode 2 (playback):
    // only once the whole start of the file has been read.
    void (*commitGameRecord)() = nullptr;
    // Network mode 0, the record-replay flag cleared, the start turns ended.
    void (*afterPlaybackOpened)() = nullptr;
    // Clears the game setup's record-replay flag when recording starts.
    void (*recordingStarted)() = nullptr;
    // The local player's slot, written into the header when finishing.
    uint32_t (*localPlayerSlot)() = nullptr;
    // A write failed while recording and the recording was discarded (the
    // path is the replay's, which stays as it was).
    void (*recordingFailed)(const Z_String& path) = nullptr;
  };
  static Services services;

  static ReplayFile& Instance();
  ReplayFile();
  ~ReplayFile();
  ReplayFile(const ReplayFile&) = delete;
  ReplayFile& operator=(const ReplayFile&) = delete;

  // Closes what is open, creates the file and writes the header, the game
  // record and the profile list; false at the first failing step.
  bool StartRecording(const Z_String& path);
  // False when not recording or for a record over kMaxRecord bytes (playback
  // could not hold it); the byte total counts every record written. A write
  // that fails ends the recording and discards it (the earlier replay at the
  // path stays).
  bool WriteRecord(const uint8_t* bytes, uint32_t length);
  bool WritePlayerDroppedRecord(int32_t slot);
  bool WriteEndRecord();
  // Recording: the end record, the header's local slot and byte total, and
  // the file put in place. Playing: closes. False when nothing is open; a
  // failure while recording leaves the flags as they were.
  bool FinishRecording();
  // Reads the header (magic and version exact), the game record and the
  // profile list; false without playing at the first failure, the setup, the
  // game mode and the profile list then as they were.
  bool OpenForPlayback(const Z_String& path);
  // The same over a file's bytes already in memory.
  bool OpenForPlayback(std::vector<uint8_t> bytes);
  // The next record into buffer (capacity bytes). False when not playing, at
  // the end of the file, for a zero length and for a record cut short by the
  // end of the file or longer than capacity: each of those ends playback.
  bool ReadRecord(uint8_t* buffer, uint32_t capacity, uint32_t& length);

  // 1 for a turn record, the kind of a special one, 0 for a special record too
  // short to hold its kind (skipped by playback).
  static uint32_t GetRecordKind(const uint8_t* record, uint32_t length);
  // The slot of a dropped-player record (0..9), else -1.
  static int32_t GetDroppedPlayer(const uint8_t* record, uint32_t length);

  // 0 a replay of this version, 1 another version (whatever the magic), 2 a
  // file that cannot be read or whose magic is wrong.
  static int32_t CheckReplayFileHeader(const Z_String& path);
  // The base folder's "Replays\Replay_<profile>.kvp" of the current profile;
  // false when the profile's name is not a bare file name.
  static bool BuildReplayFilePath(Z_String& out);
  // A bare replay name looked up in "Replays\<profile>\", then "Replays\";
  // false when the name is not bare or no file has it.
  static bool FindReplayFile(const Z_String& name, Z_String& out);

  // Start-up: the replay folder's temporary files that a killed or crashed
  // game left while recording. The newest for each replay name is put in place
  // as an unfinished recording (its header as written at the start, no end
  // record), as a recording closed by the next start is kept, unless the
  // replay there is newer; every other leftover (older ones, ones too short or
  // not a replay of this version) is removed. Temporaries of running
  // processes are left alone. Answers how many were put in place and removed.
  struct Leftovers {
    uint32_t finished = 0;
    uint32_t removed = 0;
    std::vector<std::string> finishedNames;  // bare names of the replays put in place
  };
  static Leftovers FinishLeftoverRecordings();

  // Playback has read every record.
  bool AtEnd() const { return readAt_ >= bytes_.size(); }
  bool IsPlaying() const { return playing_ && open_; }
  bool IsRecording() const;
  void SetPlaying(bool on) { playing_ = on; }
  void SetRecording(bool on) { recording_ = on; }
  uint32_t ByteTotal() const { return byteTotal_; }

 private:
  void CloseFile();

  std::unique_ptr<Z_File> file_;  // the recording
  std::unique_ptr<Z_String> recordingPath_;  // its path, for the failure report
  std::vector<uint8_t> bytes_;    // the replay being played
  uint64_t readAt_ = 0;
  uint32_t byteTotal_ = 0;
  bool playing_ = false;
  bool recording_ = false;
  bool open_ = false;  // a replay is held for playback
};

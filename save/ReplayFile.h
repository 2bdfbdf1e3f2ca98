#pragma once
#include <cstdint>
#include <vector>

// The record of a game as the turn code executed it: every player's turn
// packet in execution order, with special records for a dropped player and the
// end. The records are kept in memory until the replay file itself is written:
// a finished recording can be played back from the start.
//
// A record is a u32 length and that many bytes; a record whose first u32 is
// 100 is special and its second u32 is its kind (2 dropped player + slot, 3 end).
class ReplayFile {
 public:
  static constexpr uint32_t kSpecialMarker = 100;
  static constexpr uint32_t kKindTurn = 1;
  static constexpr uint32_t kKindDropped = 2;
  static constexpr uint32_t kKindEnd = 3;

  static ReplayFile& Instance();

  // Starts a new recording (the old records are discarded).
  bool StartRecording();
  bool WriteRecord(const uint8_t* bytes, uint32_t length);
  bool WritePlayerDroppedRecord(int32_t slot);
  bool WriteEndRecord();
  // Writes the end record and stops recording or playing; false when neither runs.
  bool FinishRecording();
  // Plays the recorded records from the first.
  bool OpenForPlayback();
  // The next record into buffer; false when not playing, at the end, for a
  // zero-length record and for one longer than capacity (it is skipped).
  bool ReadRecord(uint8_t* buffer, uint32_t capacity, uint32_t& length);

  // 1 for a turn record, the kind of a special one (0 when too short to hold it).
  static uint32_t GetRecordKind(const uint8_t* record, uint32_t length);
  // The slot of a dropped-player record (0..9), else -1.
  static int32_t GetDroppedPlayer(const uint8_t* record, uint32_t length);

  // Playback has read every record.
  bool AtEnd() const { return readAt_ >= bytes_.size(); }
  bool IsPlaying() const { return playing_; }
  bool IsRecording() const { return recording_; }
  void SetPlaying(bool on) { playing_ = on; }
  void SetRecording(bool on) { recording_ = on; }
  uint32_t ByteTotal() const { return byteTotal_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t readAt_ = 0;
  uint32_t byteTotal_ = 0;
  bool playing_ = false;
  bool recording_ = false;
  bool open_ = false;
};

#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The wire form of the lobby messages: user messages of the session core that
// carry the game setup, the player slots, readiness, the map check, the start
// of the game, kicks and chat between the machines of a game. Every message
// starts with a u16 kind; integers are little-endian; texts are UTF-16 ended
// by a 0 unit (or by the message's end) and cut to their field's size.
namespace lobby {

// The receive buffer: a longer message is dropped.
constexpr uint32_t kMaxMessage = 1024;
constexpr uint16_t kHighestKind = 43;
constexpr int32_t kSlots = 10;

enum Kind : uint16_t {
  kPing = 0, kPingReply = 1, kChatAll = 2, kChatAllies = 3, kChatPrivate = 4, kChatSpectators = 5,
  kPasswordQuery = 6, kPasswordReply = 7, kLevelRequest = 8, kResume = 9, kStagingChat = 10, kStart = 11,
  kSetupSent = 12, kKick = 13, kReady = 14, kSlotName = 15, kHandicap = 16, kSide = 17, kTeam = 18,
  kColour = 19, kSlotType = 20, kMap = 21, kGameType = 22, kGameName = 23, kSlotCount = 24, kTimeLimit = 25,
  kGameSpeed = 26, kStartingResources = 30, kFateAcquisition = 31, kHandicapAllowed = 32, kOptionA = 33,
  kOptionB = 34, kAlliesNearby = 35, kComputerPlayer = 36, kTournament = 38, kGroupMovement = 39,
  kSlotDescription = 40, kSetupCheck = 41, kDescriptionRequest = 42, kWholeSetup = 43,
};

// Text sizes in UTF-16 units, the 0 unit included.
constexpr uint32_t kChatUnits = 100;
constexpr uint32_t kPasswordUnits = 30;
constexpr uint32_t kMapNameUnits = 40;
constexpr uint32_t kGameNameUnits = 40;
constexpr uint32_t kComputerNameUnits = 30;
constexpr uint32_t kDescriptionNameUnits = 40;
constexpr uint32_t kWholeSetupSize = 108;

// The least length a kind is read with; -1 for kinds that are never read
// (unknown, or above 43).
int32_t MinimumLength(uint32_t kind);

// Reads fields front to back; a read past the end fails and leaves the value.
class Reader {
 public:
  Reader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  bool U8(uint8_t& v);
  bool U16(uint16_t& v);
  bool I16(int16_t& v);
  bool U32(uint32_t& v);
  // A text from here: up to the first 0 unit or the end of the message, cut
  // to units - 1 characters. Never fails.
  std::u16string Text(uint32_t units);
  uint32_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  uint32_t length_;
  uint32_t pos_ = 0;
};

class Writer {
 public:
  explicit Writer(uint16_t kind) { U16(kind); }
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  // The text cut to units - 1 characters, then a 0 unit.
  Writer& Text(const std::u16string& text, uint32_t units);
  // Exactly units units: the text cut to units - 1, then 0 units.
  Writer& FixedText(const std::u16string& text, uint32_t units);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Join information: the player data of a join request and of the host's own player.
struct JoinInfo {
  uint32_t ready = 0;
  int32_t colour = -1;
  uint16_t team = 0;
  uint16_t handicap = 0;
  uint16_t side = 1;
  std::u16string name;
};
std::vector<uint8_t> WriteJoinInfo(const JoinInfo& info);
// False for a short record or a name whose count does not fit the bytes.
bool ReadJoinInfo(const uint8_t* data, uint32_t length, JoinInfo& out);

// The whole game setup (kind 43), 108 bytes.
struct WholeSetup {
  uint16_t gameSpeed = 0;
  uint16_t gameType = 0;
  uint16_t slotCount = 0;
  uint16_t fateAcquisition = 0;
  uint16_t startingResources = 0;
  int16_t timeLimit = -1;
  uint16_t tournament = 0;
  uint8_t optionA = 0;
  uint8_t alliesNearby = 0;
  uint8_t optionB = 0;
  uint8_t handicapAllowed = 0;
  uint32_t mapCrc = 0;
  uint32_t mapSize = 0;
  std::u16string mapName;
};
std::vector<uint8_t> WriteWholeSetup(const WholeSetup& s);
bool ReadWholeSetup(const uint8_t* data, uint32_t length, WholeSetup& out);

// A slot description (kind 40).
struct SlotDescription {
  uint16_t slot = 0;
  uint16_t team = 0;
  uint16_t colour = 0xFFFF;
  uint16_t handicap = 0;
  uint16_t ready = 0;
  uint16_t type = 0;
  uint16_t side = 1;
  uint8_t randomSide = 0;
  uint32_t groupMovement = 0;
  std::u16string name;
};
std::vector<uint8_t> WriteSlotDescription(const SlotDescription& d);
bool ReadSlotDescription(const uint8_t* data, uint32_t length, SlotDescription& out);

// A computer player (kind 36).
struct ComputerPlayer {
  uint16_t slot = 0;
  uint16_t profile = 0;
  uint32_t values[4] = {};
  uint8_t byteA = 0;
  uint8_t byteB = 0;
  uint8_t flag = 0;
  std::u16string name;
};
std::vector<uint8_t> WriteComputerPlayer(const ComputerPlayer& c);
bool ReadComputerPlayer(const uint8_t* data, uint32_t length, ComputerPlayer& out);

// The map check (kind 21).
std::vector<uint8_t> WriteMap(uint32_t crc, uint32_t size, const std::u16string& name);
// The setup check (kind 41) and the start (kind 11).
std::vector<uint8_t> WriteSetupCheck(uint8_t flag, uint16_t slot, uint32_t crc);
std::vector<uint8_t> WriteStart(uint32_t startTurn, uint32_t seed);

// Messages of one kind with one u16, two u16 or one u8 after the kind.
std::vector<uint8_t> WriteWord(uint16_t kind, uint16_t value);
std::vector<uint8_t> WritePair(uint16_t kind, uint16_t a, uint16_t b);
std::vector<uint8_t> WriteByte(uint16_t kind, uint8_t value);
std::vector<uint8_t> WriteText(uint16_t kind, const std::u16string& text, uint32_t units);

}  // namespace lobby

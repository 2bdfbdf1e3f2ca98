#pragma once
#include <cstdint>
#include <string>

// The text a hosting machine publishes as its session's information block, so
// that players looking for games can show them and pick one: sixteen fields,
// each followed by the record separator (character 30).
struct GameListing {
  static constexpr char16_t kSeparator = 30;
  static constexpr int kFieldCount = 16;
  static constexpr const char16_t* kProtocol = u"1010011";
  // Texts longer than the game setup keeps them are cut on reading.
  static constexpr size_t kMaxGameName = 31;
  static constexpr size_t kMaxMapName = 259;
  static constexpr size_t kMaxProtocol = 15;
  static constexpr uint32_t kMaxGameType = 4;
  static constexpr uint32_t kMaxGameSpeed = 10;
  static constexpr uint32_t kMaxSlots = 10;

  uint32_t localNetwork = 1;  // 1 unless the game is played over the Internet
  std::u16string gameName;
  std::u16string mapName;
  uint32_t gameType = 0;  // shown as text 4400 + type
  uint32_t startingResources = 0;
  uint32_t fateAcquisition = 0;
  uint32_t alliesNearby = 0;
  uint32_t handicapAllowed = 0;
  uint32_t tournament = 0;
  uint32_t timeLimit = 65535;  // minutes, 65535 when there is none
  uint32_t gameSpeed = 0;
  uint32_t passwordRequired = 0;
  uint32_t occupiedSlots = 0;
  uint32_t offeredSlots = 0;  // occupied plus open
  uint32_t reserved = 0;
  std::u16string protocol = kProtocol;

  std::u16string Build() const;
  // All sixteen fields must be there, each well formed: numbers decimal and in
  // range, flags 0 or 1, the map a bare file name. Texts are cut to their
  // fields. out is written only when the whole listing reads.
  static bool Parse(const char16_t* text, size_t length, GameListing& out);
  bool IsCurrentProtocol() const { return protocol == kProtocol; }
  bool IsFull() const { return occupiedSlots >= offeredSlots; }

  // The listing's bytes inside session messages: UTF-16 units, low byte first.
  static std::u16string FromBytes(const uint8_t* bytes, size_t length);
  static std::string ToBytes(const std::u16string& text);
};

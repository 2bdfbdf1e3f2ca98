#pragma once
#include <cstddef>
#include <cstdint>

class PeerClient;
class PeerPlayerTable;
struct PeerPlayer;

// The peer's pings of the players of its rooms: small UDP pings spread over
// 40 ms slots (at most 12 a think) so that a crowded room is never flooded,
// each player's last four round trips and their average, and cross pings:
// what this machine measured to one player told to the others of a room, and
// what they measured taken in. Times are the chat client's tick count, and
// every span between two of them is taken with ElapsedTicks (they wrap).
// Main thread only; owned by the peer.
class PeerPings {
 public:
  static constexpr uint16_t kPort = 13139;
  static constexpr uint32_t kAnswerTimeoutMs = 5000;
  static constexpr uint32_t kSlotMs = 40;
  static constexpr uint32_t kMaxPerThink = 12;
  static constexpr uint32_t kStagingIntervalMs = 2000;
  static constexpr uint32_t kNewPlayerIntervalMs = 5000;  // fewer than kSettledAnswers answers
  static constexpr uint32_t kSettledIntervalMs = 30000;
  static constexpr uint32_t kSettledAnswers = 3;
  static constexpr uint32_t kAfterAnswerMs = 1500;
  static constexpr uint32_t kLostLimit = 3;  // more lost in a row: backed off
  static constexpr uint32_t kBackOffMs = 120000;
  static constexpr uint32_t kReportSpacingMs = 2000;        // per peer
  static constexpr uint32_t kPlayerReportSpacingMs = 5000;  // per player
  static constexpr int32_t kMaxReportRoomPlayers = 32;
  static constexpr uint32_t kSamples = 4;

  // (address in network order, port, round trip in ms or -1, data, length, user)
  using Result = void (*)(uint32_t address, uint16_t port, int32_t ping, const uint8_t* data, int32_t length,
                          void* user);
  // What sends the pings: the process's UdpPinger unless a test installs its own.
  struct Transport {
    bool (*init)(uint16_t port, Result reply, void* user);
    void (*ping)(uint32_t address, uint16_t port, Result callback, void* user, uint32_t timeoutMs);
    void (*think)();
    void (*shutdown)();
  };
  static void SetTransport(const Transport* transport);  // null: UdpPinger

  explicit PeerPings(PeerClient& peer) : peer_(peer) {}
  ~PeerPings() { Stop(); }
  PeerPings(const PeerPings&) = delete;
  PeerPings& operator=(const PeerPings&) = delete;

  // Starts pinging when any room has it on; false when the pinger could not
  // start (the peer goes on without pings).
  bool Start();
  void Stop();
  bool Enabled() const { return enabled_; }
  // The scheduler step of the peer's think.
  void Think(uint32_t now);

  // Marks: a player added to a room, one that left a room (recomputed from
  // the rooms it is still in), one whose address just became known.
  void OnJoined(PeerPlayer& player, int32_t roomType) const;
  void OnLeft(PeerPlayer& player) const;
  void OnAddressKnown(PeerPlayer& player) const;

  // A "PNG" text from nick: roomType for a room message, -1 for a private one.
  void OnCrossPing(const char* nick, const char* parameters, int32_t roomType);

  // The players to ping now, best first, at most budget (≤ kMaxPerThink) of
  // them; answers how many went into out.
  static uint32_t Choose(const PeerPlayerTable& table, uint32_t now, uint32_t budget,
                         PeerPlayer* out[kMaxPerThink]);
  // Whether an occupant of the chosen array stays ahead of a candidate.
  static bool StaysAhead(const PeerPlayer& occupant, const PeerPlayer& candidate);
  // "<address token> <ping>": false for a token under ten characters, no
  // number, or a number below 0 or past 32 bits.
  static bool ParseCrossPing(const char* parameters, uint32_t& address, int32_t& ping);

 private:
  static void OnPingAnswer(uint32_t address, uint16_t port, int32_t ping, const uint8_t* data, int32_t length,
                           void* user);
  static void OnMeasured(uint32_t address, uint16_t port, int32_t ping, const uint8_t* data, int32_t length,
                         void* user);
  void Record(PeerPlayer& player, int32_t ping, uint32_t now);
  void ReportOne(uint32_t now);
  void Report(PeerPlayer& player, uint32_t now);

  PeerClient& peer_;
  const Transport* started_ = nullptr;  // the transport this peer started
  bool enabled_ = false;
  bool firstSlot_ = true;
  uint32_t lastSlotStart_ = 0;
  uint32_t lastReport_ = 0;
};

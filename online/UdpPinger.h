#pragma once
#include <cstddef>
#include <cstdint>

// A small UDP echo service, one per process on a port of its own: it sends
// 32-byte pings, answers other machines' pings, and lets the answered side
// measure the round trip too through a third, acknowledging packet. Round
// trips and time-outs come back through callbacks run inside Think (and
// inside a blocking Ping). Addresses are in network order, ports in host
// order, times in milliseconds of the 32-bit tick count.
class UdpPinger {
 public:
  // (address, port, round trip in ms or -1 for a time-out, data, data length, user)
  using ResultCallback = void (*)(uint32_t address, uint16_t port, int32_t ping, const uint8_t* data,
                                  int32_t length, void* user);
  // (address, port, 24 zeroed bytes to fill, 24, user): the application's
  // part of outgoing replies and acknowledgements.
  using FillCallback = void (*)(uint32_t address, uint16_t port, uint8_t* data, int32_t length, void* user);

  static constexpr uint32_t kPacketSize = 32;
  static constexpr uint32_t kDataSize = 24;
  static constexpr uint8_t kMagic = 145;
  static constexpr uint8_t kVersion = 1;
  static constexpr uint16_t kTypePing = 1, kTypeReply = 2, kTypeAck = 3;
  // How long an answered ping waits for its acknowledgement.
  static constexpr uint32_t kAckWaitMs = 10000;
  // The longest a blocking ping without a time-out waits.
  static constexpr uint32_t kBlockingLimitMs = 10000;
  // Bounds of the tables and of one Think's reading.
  static constexpr size_t kMaxAnswered = 256;
  static constexpr size_t kMaxResults = 256;
  static constexpr uint32_t kMaxDatagramsPerThink = 64;

  static UdpPinger& Instance();
  UdpPinger(const UdpPinger&) = delete;
  UdpPinger& operator=(const UdpPinger&) = delete;

  // Starts the pinger on localAddress (dotted or a host name; none or empty:
  // every address) and port; port 0 opens no socket (nothing is sent or
  // received). False when already started or the socket cannot be opened.
  bool Init(const char* localAddress, uint16_t port, ResultCallback reply, void* replyUser, FillCallback fill,
            void* fillUser);
  // Pings address:port; the outcome comes through callback. timeoutMs 0: none
  // (a blocking ping then waits kBlockingLimitMs at most).
  void Ping(uint32_t address, uint16_t port, ResultCallback callback, void* user, bool blocking, uint32_t timeoutMs);
  // Receives, times out and delivers.
  void Think();
  void Shutdown();

  bool IsInitialised() const { return initialised_; }
  // The port the socket is bound to (0 without one).
  uint16_t LocalPort() const;
  size_t PendingCount() const;
  size_t AnsweredCount() const;
  size_t QueuedResults() const;
  // Handles one datagram from address:port that arrived at tick now, as the
  // receive step does.
  void HandleDatagram(const uint8_t* data, size_t length, uint32_t address, uint16_t port, uint32_t now);
  // The tick count the pinger times by (none: the system's); tests move it.
  using TickSource = uint32_t (*)();
  static void SetTickSource(TickSource source);

 private:
  UdpPinger();
  ~UdpPinger();
  struct State;
  bool Send(uint16_t type, uint16_t id, uint16_t replyId, const uint8_t* data, uint32_t address, uint16_t port);
  uint16_t DrawId();
  void Fill(uint32_t address, uint16_t port, uint8_t* data);
  // The receive step; false when a callback shut the pinger down.
  bool Receive();
  void TimeOut(uint32_t now);
  bool Deliver();

  bool initialised_ = false;
  bool inFillCallback_ = false;
  // Grows at every Shutdown: a step that sees it change after a callback ends
  // at once, touching nothing the shutdown freed.
  uint32_t generation_ = 0;
  State* state_ = nullptr;
};

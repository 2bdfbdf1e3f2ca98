#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace services {

// The stand-in pair of negotiation servers, UDP on 127.0.0.1 only, served by
// one thread. Both acknowledge every registration; the second also tests the
// address it came from. The first pairs the two clients (indexes 0 and 1) of
// one cookie once both registered and sends each the other's address as it
// saw it: the game port's when that client uses its game socket, else its
// own socket's. A test can make the connect carry an error byte, or keep the
// servers silent.
class NatService {
 public:
  struct Registration {
    uint32_t cookie = 0;
    uint8_t clientIndex = 0;
    uint8_t portType = 0;
    bool usesGameSocket = false;
    uint32_t localIp = 0;  // as the packet carried it (network order)
    uint16_t localPort = 0;
    uint16_t seenPort = 0;  // where it came from (127.0.0.1)
    uint32_t count = 0;     // how many times it arrived
  };

  NatService();
  ~NatService();
  NatService(const NatService&) = delete;
  NatService& operator=(const NatService&) = delete;

  // Listens on 127.0.0.1:port1 and :port2 (0: the system chooses).
  bool Start(uint16_t port1, uint16_t port2);
  void Stop();
  uint16_t Port1() const;
  uint16_t Port2() const;

  void SetConnectError(uint8_t error);
  void SetSilent(bool silent);

  std::vector<Registration> Registrations() const;
  uint32_t ConnectsSent() const;
  uint32_t ConnectAcks() const;
  uint32_t AddressTestAnswers() const;

  // Called from the service's thread with a short line per event.
  void SetObserver(std::function<void(const std::string&)> observer);

 private:
  struct State;
  State* state_;
};

}  // namespace services

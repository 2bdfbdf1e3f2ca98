#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace services {

// A stand-in buddy for the presence client's peer connections, on 127.0.0.1
// only: it logs in to the stand-in presence service, asks it for the
// signature of the client it wants to reach, connects to that client's
// listening port, authenticates and then speaks peer messages, offering
// files as an offering side would. The peer socket is non-blocking: a test
// calls Poll between the client's passes, so neither side waits on the other.
class PresenceBuddyClient {
 public:
  PresenceBuddyClient();
  ~PresenceBuddyClient();
  PresenceBuddyClient(const PresenceBuddyClient&) = delete;
  PresenceBuddyClient& operator=(const PresenceBuddyClient&) = delete;

  // Logs in with firewall set (no listening socket of its own); waits at most
  // timeoutMs. The service thread answers, so nothing else needs pumping.
  bool Login(uint16_t servicePort, const std::string& nick, const std::string& email, const std::string& password,
             uint32_t timeoutMs = 5000);
  int32_t ProfileId() const { return profileId_; }
  // The signature the service gives for reaching that profile ("" on failure).
  std::string RequestSignature(int32_t profileId, uint32_t timeoutMs = 5000);
  // Opens the peer connection to 127.0.0.1:port.
  bool ConnectPeer(uint16_t port);
  bool PeerOpen() const;
  void ClosePeer();

  // Queues raw bytes on the peer connection (sent by Poll).
  void Send(const std::string& raw);
  void SendAuth(const std::string& signature, const std::string& nick = "Buddy");
  void SendFrame(int32_t type, const std::string& data, const std::string& key = std::string());
  // Sends what is queued and reads what arrived; false once the other side
  // has closed (or the peer failed).
  bool Poll();
  // The authentication answer ("\aack\" or "\anack\", "\final\" left off) when one is complete.
  bool TakeAuthReply(std::string& out);
  struct Frame {
    int32_t type = 0;
    std::string key, data;
  };
  // The next complete peer message; false while none is complete.
  bool TakeFrame(Frame& out);
  bool Closed() const { return closed_; }
  size_t Unsent() const { return out_.size(); }

  // An offer (type 200) of files given as name and content, under the key.
  void Offer(const std::string& key, const std::vector<std::pair<std::string, std::string>>& files,
             const std::string& message = "take these");
  // File index i of the offer: begin, its data in chunks, end with the MD5
  // (md5Override when not empty).
  void SendFile(const std::string& key, int32_t index, const std::string& content, size_t chunk = 65536,
                const std::string& md5Override = std::string());

 private:
  int32_t server_ = -1, peer_ = -1;
  int32_t sessionKey_ = 0, profileId_ = 0;
  std::string serverIn_, in_, out_;
  bool closed_ = false;
  bool ServerMessage(std::string& out, uint32_t timeoutMs);
};

}  // namespace services

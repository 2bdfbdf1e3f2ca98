#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "online/ListCipher.h"

class ServerRecord;

// The hosted games and lobby rooms as the list master server lists them over
// TCP: one request, then an enciphered answer with the key names, the popular
// values and one record per server; while connected, pushed updates. It can
// ask the master for a server's full data or have it forward a short message
// to a server. A LAN mode gathers servers from UDP answers instead. Every
// length, count and index of the answer is checked: malformed data ends the
// connection with code 4. Main thread only.
class ServerList {
 public:
  enum State : int32_t { kLanListing = 0, kDisconnected = 1, kConnected = 2, kReceivingList = 3 };
  enum Code : int32_t {
    kServerAdded = 0,
    kServerUpdated = 1,
    kServerRemoved = 2,
    kListComplete = 3,
    kDisconnectedAfterError = 4,
    kMasterError = 5,
    kMyAddressKnown = 6
  };
  // Return codes of the requests.
  enum Error : int32_t {
    kNoError = 0,
    kSocketError = 1,
    kNameError = 2,
    kConnectError = 3,
    kMalformed = 4,
    kNoMemory = 5,
    kTextTooLong = 6
  };
  enum SortKind : int32_t { kSortInt = 0, kSortFloat = 1, kSortText = 2, kSortTextNoCase = 3 };
  static constexpr uint32_t kBufferSize = 4096;
  static constexpr uint32_t kMaxServers = 10000;
  static constexpr uint32_t kMaxRequestText = 256;
  static constexpr uint32_t kLanListingMs = 2000;
  static constexpr uint32_t kMaxLanAnswer = 499;
  static constexpr uint32_t kNoListOption = 2;
  static constexpr uint32_t kAlternateSourceOption = 8;
  static constexpr uint32_t kLimitOption = 0x80;
  static constexpr uint16_t kDefaultMasterPort = 28910;
  static constexpr uint32_t kMasterCount = 20;
  // What begins a forwarded negotiation cookie.
  static constexpr uint8_t kNatMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

  using Callback = void (*)(ServerList* list, int32_t code, ServerRecord* server, void* user);

  ServerList() = default;
  ~ServerList() { Shutdown(); }
  ServerList(const ServerList&) = delete;
  ServerList& operator=(const ServerList&) = delete;

  void Init(const char* fromGame, const char* toGame, const std::string& secretKey, uint32_t gameVersion,
            Callback callback, void* user);
  int32_t Connect();
  int32_t ConnectAndQuery(const char* fieldList, const char* filter, uint32_t options, uint32_t limit);
  int32_t RequestServerInfo(uint32_t address, uint16_t port);  // both network order
  int32_t SendToServer(uint32_t address, uint16_t port, const uint8_t* data, uint32_t length);
  int32_t SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie);
  // Listens for answers to a LAN query sent to ip (host order) ports first..last.
  int32_t ListLan(uint32_t ip, uint16_t firstPort, uint16_t lastPort);
  void Think();
  void Sort(const char* key, int32_t kind, bool ascending);
  ServerRecord* Find(uint32_t address, uint16_t port) const;
  void Remove(uint32_t index);
  // Drops every record without reporting it (their queries are cancelled).
  void Clear();
  void Disconnect();
  void Shutdown();

  int32_t GetState() const { return state_; }
  uint32_t Count() const { return uint32_t(servers_.size()); }
  ServerRecord* Server(uint32_t index) const { return index < servers_.size() ? servers_[index] : nullptr; }
  uint32_t MyAddress() const { return myAddress_; }
  uint16_t DefaultPort() const { return defaultPort_; }  // network order
  const std::string& ErrorText() const { return errorText_; }
  uint32_t KeyCount() const { return uint32_t(keyList_.size()); }
  uint32_t PopularCount() const { return uint32_t(popular_.size()); }
  int32_t Socket() const { return socket_; }

  // The master's host name for a game: the "ListServer" setting with a "%d"
  // replaced by the game's master number.
  static uint32_t MasterNumber(const char* gameName);
  static std::string MasterHost(const std::string& setting, const char* gameName);

  // The state a request leaves before the answer, without a connection:
  // received bytes then go through HandleReceived (tests, the fuzz target).
  void ExpectList(uint32_t options, const uint8_t clientChallenge[8]);
  // Bytes as received from the master (enciphered where the stream is).
  void HandleReceived(const uint8_t* data, uint32_t length);

 private:
  struct Key {
    uint8_t type;
    const char* name;  // shared text
  };
  // 1 read, 0 incomplete, -1 malformed.
  int32_t ParseStage(const uint8_t* data, uint32_t length, uint32_t& used);
  int32_t ParseRecord(const uint8_t* data, uint32_t length, bool inlineOnly, uint32_t& used, ServerRecord*& out);
  int32_t ParseKeyList(const uint8_t* data, uint32_t length, uint32_t& used);
  int32_t ParseMessage(const uint8_t* data, uint32_t length, uint32_t& used);
  void ParseBuffer();
  void Fail();
  void ClearKeyList();
  bool Append(ServerRecord* record, int32_t code);
  void RemoveRecord(uint32_t index);
  void FreeRemoved();
  bool SendAll(const uint8_t* data, uint32_t length);
  int32_t SendMessage(const std::vector<uint8_t>& message);
  void Report(int32_t code, ServerRecord* server);
  void LanStep();

  int32_t state_ = kDisconnected;
  std::vector<ServerRecord*> servers_;
  ServerRecord* removed_ = nullptr;
  std::string fromGame_, toGame_, secretKey_;
  uint8_t clientChallenge_[8] = {};
  int32_t socket_ = -1;
  int32_t lanSocket_ = -1;
  uint32_t epoch_ = 0;  // moves on at every disconnect and request
  std::vector<Key> keyList_;
  std::vector<const char*> popular_;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
  uint32_t gameVersion_ = 0;
  uint32_t myAddress_ = 0;
  uint16_t defaultPort_ = 0;
  std::string errorText_;
  uint32_t options_ = 0;
  std::vector<uint8_t> buffer_;
  uint32_t fill_ = 0;
  uint32_t deciphered_ = 0;
  int32_t stage_ = 0;
  ListCipher cipher_;
  uint32_t lanStart_ = 0;
  bool started_ = false;
};

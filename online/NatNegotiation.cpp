/*
 * Brings two game clients behind address translators into direct UDP contact with the help of two
 * servers. A negotiation takes a slot in a fixed table, registers its ports with the servers,
 * learns the peer's address from them and then exchanges pings with the peer until both directions
 * are known to work. After the first send, NatThink drives it: it handles queued and received
 * datagrams through NatProcess, then resends or gives up by the clock. The tables are shared by
 * the functions here without a lock, so the calls belong on one thread.
 */
#include "online/NatNegotiation.h"

#include <algorithm>
#include <cstring>

#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"

namespace {

// One negotiation. The game socket is borrowed and never closed here; the own socket belongs to
// the record until it is closed or handed to the caller.
struct NatRecord {
  bool used = false;
  uint32_t serial = 0;  // the order of starting; 0 for a free slot
  int32_t ownSocket = -1;
  NatGameSocket* gameSocket = nullptr;
  uint32_t cookie = 0;
  uint8_t clientIndex = 0;
  int32_t state = kNatRegistering;
  // Indexed by port type, as named in byte 12 of an acknowledgement.
  bool acknowledged[3] = {};
  uint32_t retries = 0;
  uint32_t maxRetries = 0;
  // Its meaning follows the state: the next resend while registering or connecting, the end of the
  // wait for a partner once registered, the end of the final wait once connected.
  uint32_t nextTime = 0;
  uint32_t peerIp = 0;  // network order
  uint16_t peerPort = 0;
  // Sent in byte 18 of our pings to tell the peer that its own have arrived.
  uint8_t gotPeerData = 0;
  NatProgressCallback progress = nullptr;
  NatCompletedCallback completed = nullptr;
  void* user = nullptr;
};

struct NatHandedOver {
  uint8_t data[nat::kMaxDatagram];
  uint32_t length = 0;
  // Network order, unlike the address NatProcess takes; NatThink converts it.
  uint32_t ip = 0;
  uint16_t port = 0;
  NatGameSocket* socket = nullptr;
};

// A fixed table: a record never moves while a callback starts or ends others.
NatRecord gNatRecords[nat::kMaxNegotiations];
uint32_t gNatSerial = 0;
NatHandedOver gHandedOver[nat::kMaxHandedOver];
uint32_t gHandedOverCount = 0;
bool gServersResolved = false;
uint32_t gServerIp[2] = {};  // host order
uint16_t gServerPort[2] = {};

NatTickSource gNatTickSource = nullptr;
uint32_t NatNow() { return gNatTickSource ? gNatTickSource() : platform::TickCountMs(); }
// Tick counts wrap: a time has come once the signed difference says so.
bool NatIsDue(uint32_t time, uint32_t now) { return int32_t(now - time) >= 0; }

uint32_t NatReadU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void NatWriteU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Looks both servers up once and keeps the answer until NatShutdown. If either fails, the flag
// stays false and the next start tries both again.
bool NatResolveServers() {
  if (gServersResolved) return true;
  const OnlineSettings::Service services[2] = {OnlineSettings::kNatServer1, OnlineSettings::kNatServer2};
  for (int i = 0; i < 2; ++i) {
    const OnlineSettings::Address& a = OnlineSettings::Get(services[i]);
    if (!a.IsSet() || platform::LookupIPv4(a.host.c_str(), &gServerIp[i], 1) == 0) return false;
    gServerPort[i] = a.port;
  }
  gServersResolved = true;
  return true;
}

// The first private address that is not 127.0.0.1, else the last one that is
// no loopback address; 0 without any.
uint32_t NatLocalAddress() {
  OnlineUtilities::HostEntry host;
  OnlineUtilities::GetLocalHost(host);
  uint32_t last = 0;
  for (uint32_t i = 0; i < host.count; ++i) {
    const uint32_t a = host.addresses[i];
    if (OnlineUtilities::ToHostOrder(a) == platform::kIPv4Loopback) continue;
    if (OnlineUtilities::IsPrivateAddress(a)) return a;
    last = a;
  }
  return last;
}

void NatHeader(uint8_t* p, uint8_t type) {
  std::memcpy(p, nat::kMagic, 6);
  p[6] = nat::kVersion;
  p[7] = type;
}

void NatSendOwn(const NatRecord& r, const uint8_t* data, uint32_t length, uint32_t hostIp, uint16_t port) {
  if (r.ownSocket < 0) return;
  int32_t error = 0;
  platform::UdpSendTo(r.ownSocket, data, length, hostIp, port, error);
}

// The port type picks the path: the game port is announced from the game socket to the first
// server, the own port from the own socket to the first, and the checked one from the own socket
// to the second. kGamePort therefore needs a game socket, which NatSendInits makes sure of.
void NatSendInit(const NatRecord& r, uint8_t portType, uint32_t localIp) {
  uint8_t p[nat::kInitSize] = {};
  NatHeader(p, nat::kInit);
  NatWriteU32(p + 8, r.cookie);
  p[12] = portType;
  p[13] = r.clientIndex;
  p[14] = r.gameSocket ? 1 : 0;
  // Copied as it lies in memory, because the address is in network order already.
  std::memcpy(p + 15, &localIp, 4);
  if (portType == nat::kOwnPortChecked) {
    uint16_t port = 0;
    int32_t error = 0;
    // Names the port the game will use, even though this packet leaves from the own socket.
    if (r.gameSocket)
      port = r.gameSocket->LocalPort();
    else
      platform::UdpLocalPort(r.ownSocket, port, error);
    p[19] = uint8_t(port >> 8), p[20] = uint8_t(port);
  }
  if (portType == nat::kGamePort)
    r.gameSocket->SendTo(p, sizeof p, gServerIp[0], gServerPort[0]);
  else
    NatSendOwn(r, p, sizeof p, gServerIp[portType == nat::kOwnPort ? 0 : 1],
            gServerPort[portType == nat::kOwnPort ? 0 : 1]);
}

// Sends only what has not been acknowledged, so a resend repeats just the missing port types, and
// sets the time of the next try.
void NatSendInits(NatRecord& r) {
  const uint32_t localIp = NatLocalAddress();
  if (r.gameSocket && !r.acknowledged[nat::kGamePort]) NatSendInit(r, nat::kGamePort, localIp);
  if (!r.acknowledged[nat::kOwnPort]) NatSendInit(r, nat::kOwnPort, localIp);
  if (!r.acknowledged[nat::kOwnPortChecked]) NatSendInit(r, nat::kOwnPortChecked, localIp);
  r.nextTime = NatNow() + nat::kInitRetryMs;
  r.maxRetries = nat::kInitMaxRetries;
}

void NatSendPing(NatRecord& r) {
  uint8_t p[nat::kPingSize] = {};
  NatHeader(p, nat::kConnectPing);
  NatWriteU32(p + 8, r.cookie);
  std::memcpy(p + 12, &r.peerIp, 4);
  p[16] = uint8_t(r.peerPort >> 8), p[17] = uint8_t(r.peerPort);
  p[18] = r.gotPeerData;
  // Tells the peer that we are past connecting and need no answer.
  p[19] = r.state != kNatConnecting ? 1 : 0;
  const uint32_t hostIp = OnlineUtilities::ToHostOrder(r.peerIp);
  if (r.gameSocket)
    r.gameSocket->SendTo(p, sizeof p, hostIp, r.peerPort);
  else
    NatSendOwn(r, p, sizeof p, hostIp, r.peerPort);
  r.maxRetries = nat::kPingMaxRetries;
  r.nextTime = NatNow() + nat::kPingRetryMs;
}

// Ends the negotiation (the record goes at the next think) and reports its
// one result. The record is finished before the callback runs, so nothing
// the callback does can end it twice.
void NatComplete(NatRecord& r, int32_t result, int32_t handedOver, NatGameSocket* game, const NatPeerAddress* peer) {
  if (r.ownSocket >= 0) platform::UdpClose(r.ownSocket);
  r.ownSocket = -1;
  // The slot stays used until a later NatThink clears it, so a negotiation started in the callback
  // gets another slot and cannot overwrite r under its callers.
  r.state = kNatFinished;
  if (r.completed) r.completed(result, handedOver, game, peer, r.user);
}

// Ends a negotiation without a result, for one that was cancelled or whose success has been
// reported already.
void NatClose(NatRecord& r) {
  if (r.ownSocket >= 0) platform::UdpClose(r.ownSocket);
  r.ownSocket = -1;
  r.state = kNatFinished;
}

bool NatIsPacket(const uint8_t* data, size_t length) {
  if (!data || length < 8 || std::memcmp(data, nat::kMagic, 6) != 0) return false;
  const uint8_t type = data[7];
  // Byte 19 is the last one read from a connect or a ping, so 20 bytes are enough for these.
  return length >= (type == nat::kConnect || type == nat::kConnectPing ? 20u : 21u);
}

// One packet for r from hostIp:port (already checked by NatIsPacket, cookie matched).
// Acknowledgements and connects are the servers' word: a connect names the
// address the game will talk to, so one from anybody else is not taken.
bool NatFromServer(uint32_t hostIp, uint16_t port) {
  // Until the lookup has succeeded nothing matches, whatever the address table holds.
  for (int i = 0; i < 2; ++i)
    if (gServersResolved && hostIp == gServerIp[i] && port == gServerPort[i]) return true;
  return false;
}

// Applies one packet to the state of r. The address is in host order, and the caller has checked
// the packet's form and cookie, so the fixed offsets can be read.
void NatProcess(NatRecord& r, const uint8_t* data, size_t length, uint32_t hostIp, uint16_t port) {
  const uint32_t serial = r.serial;
  // A callback may cancel or shut down, and the slot may then be taken again; the serial tells the
  // new record from the old.
  const auto alive = [&r, serial] { return r.used && r.serial == serial && r.state != kNatFinished; };
  // Address tests and pings pass from any sender, since a ping comes from the peer and not from a
  // server.
  if ((data[7] == nat::kInitAck || data[7] == nat::kConnect) && !NatFromServer(hostIp, port)) return;
  switch (data[7]) {
    case nat::kInitAck: {
      const uint8_t portType = data[12];
      // Must come before the byte is used as an index.
      if (portType > nat::kOwnPortChecked) return;
      r.acknowledged[portType] = true;
      // The state test makes this happen once: a repeated acknowledgement finds the record
      // registered and does not restart the partner wait.
      if (r.state == kNatRegistering && r.acknowledged[nat::kOwnPort] && r.acknowledged[nat::kOwnPortChecked] &&
          (!r.gameSocket || r.acknowledged[nat::kGamePort])) {
        r.state = kNatRegistered;
        r.nextTime = NatNow() + nat::kPartnerWaitMs;
        if (r.progress) r.progress(kNatRegistered, r.user);
      }
      return;
    }
    case nat::kAddressTest: {
      uint8_t answer[nat::kInitSize];
      std::memcpy(answer, data, nat::kInitSize);
      answer[7] = nat::kAddressTestAnswer;
      NatSendOwn(r, answer, nat::kInitSize, hostIp, port);
      return;
    }
    case nat::kConnect: {
      const uint8_t error = data[19];
      // Acknowledged before the state is looked at, so a repeated connect is answered again, yet
      // does not start the pings anew.
      if (error == 0) {
        uint8_t ack[nat::kInitSize] = {};
        NatHeader(ack, nat::kConnectAck);
        NatWriteU32(ack + 8, r.cookie);
        ack[13] = r.clientIndex;
        NatSendOwn(r, ack, sizeof ack, hostIp, port);
      }
      // A connect may overtake the last acknowledgements, so it is taken while still registering
      // too.
      if (r.state != kNatRegistering && r.state != kNatRegistered) return;
      if (error != 0) {
        NatComplete(r, error == 1 ? kNatNoPartner : error == 2 ? kNatTimedOut : kNatServerFailure, -1, nullptr, nullptr);
        return;
      }
      std::memcpy(&r.peerIp, data + 12, 4);
      // High byte first: 0x1A and 0x0B give 0x1A0B, port 6667.
      r.peerPort = uint16_t(data[16] << 8 | data[17]);
      // The pings get their full number of tries, whatever registering used up.
      r.retries = 0;
      r.state = kNatConnecting;
      if (r.progress) r.progress(kNatConnecting, r.user);
      if (alive()) NatSendPing(r);
      return;
    }
    case nat::kConnectPing: {
      if (r.state != kNatConnecting && r.state != kNatConnected) return;
      // Replies go to where the ping came from, whatever the server announced.
      r.peerIp = OnlineUtilities::ToNetworkOrder(hostIp);
      r.peerPort = port;
      r.gotPeerData = 1;
      // Byte 18 says the peer has heard us, byte 19 that it needs no more answers. Say B hears A
      // and replies with 1, 0: A becomes connected and stays silent. B's timed resend, again 1, 0,
      // makes A answer 1, 1, which connects B. B does not answer that one, so the exchange ends.
      if (data[18]) {
        if (r.state == kNatConnecting) {
          r.state = kNatConnected;
          // The record lingers so that it can still answer a peer that has not heard enough.
          r.nextTime = NatNow() + nat::kConnectedWaitMs;
          // The caller owns the game socket, so success can be told at once. Without one, the own
          // socket is still needed for answers and is handed over by NatThink after the wait.
          if (r.gameSocket && r.completed) {
            const NatPeerAddress peer{r.peerIp, r.peerPort};
            r.completed(kNatSuccess, -1, r.gameSocket, &peer, r.user);
          }
        } else if (data[19] == 0) {
          NatSendPing(r);
        }
      } else {
        NatSendPing(r);
      }
      return;
    }
    default:
      (void)length;
      return;
  }
}

// The record a handed-over packet is for: the first of its cookie (and of
// the game socket it arrived on, when named); an acknowledgement names the
// client index too.
NatRecord* NatFind(const uint8_t* data, NatGameSocket* socket) {
  const uint32_t cookie = NatReadU32(data + 8);
  const bool byIndex = data[7] == nat::kInitAck;
  // Pass 0 also demands the client index and runs for acknowledgements only; pass 1 does without
  // it. With two records on one cookie, indexes 0 and 1, an acknowledgement naming 1 finds the
  // second.
  for (int pass = byIndex ? 0 : 1; pass < 2; ++pass)
    for (NatRecord& r : gNatRecords)
      if (r.used && r.state != kNatFinished && r.cookie == cookie && (!socket || r.gameSocket == socket) &&
          (pass == 1 || r.clientIndex == data[13]))
        return &r;
  return nullptr;
}

}  // namespace

void NatSetTickSource(NatTickSource source) { gNatTickSource = source; }

// Without a game socket, success hands the completed callback the negotiation's own socket, which
// the caller must then close.
int32_t NatNegotiate(uint32_t cookie, int32_t clientIndex, NatProgressCallback progress,
                     NatCompletedCallback completed, void* user) {
  return NatNegotiateWithSocket(nullptr, cookie, clientIndex, progress, completed, user);
}

// Nothing is read from gameSocket here: the caller passes the datagrams that arrive on it to
// NatProcessPacket. When this returns an error, the slot stays free and no callback runs.
int32_t NatNegotiateWithSocket(NatGameSocket* gameSocket, uint32_t cookie, int32_t clientIndex,
                               NatProgressCallback progress, NatCompletedCallback completed, void* user) {
  NatRecord* slot = nullptr;
  for (NatRecord& r : gNatRecords)
    if (!r.used) {
      slot = &r;
      break;
    }
  if (!slot) return kNatNoRecord;
  if (!NatResolveServers()) return kNatNoServers;
  // Filled on the side and copied in only once the socket is open, so an early return leaves no
  // half-made record.
  NatRecord r;
  r.gameSocket = gameSocket;
  r.cookie = cookie;
  r.clientIndex = uint8_t(clientIndex);
  r.progress = progress;
  r.completed = completed;
  r.user = user;
  int32_t error = 0;
  r.ownSocket = platform::UdpOpenAt(platform::kIPv4Any, 0, false, error);
  if (r.ownSocket < 0) return kNatNoSocket;
  r.used = true;
  r.serial = ++gNatSerial;
  // After a wrap, 0 is passed over because it marks a free slot.
  if (r.serial == 0) r.serial = ++gNatSerial;
  *slot = r;
  NatSendInits(*slot);
  return kNatStarted;
}

// Only queues a copy, so the caller may reuse its buffer; NatThink looks for the record later and
// drops a packet that fits none. The address is in network order. False means the datagram is no
// negotiation packet or the queue is full.
bool NatProcessPacket(const uint8_t* data, size_t length, uint32_t ip, uint16_t port, NatGameSocket* gameSocket) {
  if (!NatIsPacket(data, length) || length > nat::kMaxDatagram || gHandedOverCount >= nat::kMaxHandedOver) return false;
  NatHandedOver& h = gHandedOver[gHandedOverCount++];
  std::memcpy(h.data, data, length);
  h.length = uint32_t(length);
  h.ip = ip;
  h.port = port;
  h.socket = gameSocket;
  return true;
}

void NatThink() {
  // The handed-over datagrams first (a callback may hand over more: those
  // wait for the next think).
  NatHandedOver waiting[nat::kMaxHandedOver];
  const uint32_t count = gHandedOverCount;
  std::copy(gHandedOver, gHandedOver + count, waiting);
  // Emptied before the first callback can run, so packets handed over from there are kept for the
  // next call.
  gHandedOverCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const NatHandedOver& h = waiting[i];
    if (NatRecord* r = NatFind(h.data, h.socket)) NatProcess(*r, h.data, h.length, OnlineUtilities::ToHostOrder(h.ip), h.port);
  }

  // The last started first. A record started by a callback waits for the
  // next think; one ended meanwhile is known by its serial.
  struct Entry {
    uint32_t slot, serial;
  } order[nat::kMaxNegotiations];
  uint32_t n = 0;
  for (uint32_t i = 0; i < nat::kMaxNegotiations; ++i)
    if (gNatRecords[i].used) order[n++] = {i, gNatRecords[i].serial};
  std::sort(order, order + n, [](const Entry& a, const Entry& b) { return a.serial > b.serial; });
  for (uint32_t e = 0; e < n; ++e) {
    NatRecord& r = gNatRecords[order[e].slot];
    const uint32_t serial = order[e].serial;
    const auto alive = [&r, serial] { return r.used && r.serial == serial && r.state != kNatFinished; };
    if (!r.used || r.serial != serial) continue;
    // Cleared here and not on finishing, when references to the record were still in use.
    if (r.state == kNatFinished) {
      r = NatRecord{};
      continue;
    }
    // Each round checks again, since the packet before may have ended the negotiation or given up
    // the socket.
    for (uint32_t d = 0; d < nat::kMaxDatagramsPerThink && alive() && r.ownSocket >= 0; ++d) {
      if (!platform::SocketCanReceive(r.ownSocket)) break;
      uint8_t buffer[nat::kMaxDatagram];
      uint32_t ip = 0;
      uint16_t port = 0;
      int32_t error = 0;
      const int32_t length = platform::UdpReceiveFrom(r.ownSocket, buffer, sizeof buffer, ip, port, error);
      if (length < 0) {
        // An oversized datagram is skipped, so it does not hold up those behind it.
        if (error == platform::kSocketMessageSize) continue;
        break;
      }
      // A datagram on this negotiation's own socket is this negotiation's,
      // even when another one in this process shares its cookie.
      if (NatIsPacket(buffer, size_t(length)) && NatReadU32(buffer + 8) == r.cookie) NatProcess(r, buffer, size_t(length), ip, port);
    }
    if (!alive()) continue;
    const uint32_t now = NatNow();
    if (!NatIsDue(r.nextTime, now)) continue;
    if (r.state == kNatRegistering || r.state == kNatConnecting) {
      // With a maxRetries of 3 the first send is followed by four resends, as retries goes from 0
      // to 4; the next due time then ends it as timed out.
      if (r.retries > r.maxRetries) {
        NatComplete(r, kNatTimedOut, -1, nullptr, nullptr);
      } else {
        ++r.retries;
        if (r.state == kNatRegistering)
          NatSendInits(r);
        else
          NatSendPing(r);
      }
    } else if (r.state == kNatConnected) {
      if (!r.gameSocket) {
        // Taken out of the record first, because NatComplete closes the socket it finds there. The
        // peer address is a local, valid only during the callback.
        const int32_t socket = r.ownSocket;
        const NatPeerAddress peer{r.peerIp, r.peerPort};
        r.ownSocket = -1;  // handed over: the caller closes it
        NatComplete(r, kNatSuccess, socket, nullptr, &peer);
      } else {
        // Success was reported when the ping arrived, so a second result must not follow.
        NatClose(r);
      }
    } else if (r.state == kNatRegistered) {
      NatComplete(r, kNatNoPartner, -1, nullptr, nullptr);
    }
  }
}

// Finished records count until NatThink clears them.
uint32_t NatNegotiationCount() {
  uint32_t n = 0;
  for (const NatRecord& r : gNatRecords) n += r.used ? 1 : 0;
  return n;
}

// The first match in slot order; a finished record still answers until it is cleared, and -1 means
// there is none.
int32_t NatStateOf(uint32_t cookie, int32_t clientIndex) {
  for (const NatRecord& r : gNatRecords)
    if (r.used && r.cookie == cookie && r.clientIndex == uint8_t(clientIndex)) return r.state;
  return -1;
}

// Ends the negotiations started with this user value and reports nothing. Dropping the game socket
// as well means the record no longer refers to it; packets still queued for it then find no match.
void NatCancel(void* user) {
  for (NatRecord& r : gNatRecords)
    if (r.used && r.user == user && r.state != kNatFinished) {
      NatClose(r);
      r.completed = nullptr;
      r.progress = nullptr;
      r.gameSocket = nullptr;
    }
}

// Drops the records without running callbacks. The serial counter goes on, so a NatThink still
// under way cannot take a new record for an old one.
void NatShutdown() {
  for (NatRecord& r : gNatRecords) {
    if (r.ownSocket >= 0) platform::UdpClose(r.ownSocket);
    r = NatRecord{};
  }
  gHandedOverCount = 0;
  gServersResolved = false;
}

/*
 * Schedules pings to the players of the peer's rooms and shares the results. Think turns the time
 * passed into a budget of slots, Choose picks that many players, and the transport's answers come
 * back through OnPingAnswer or OnMeasured into Record, which updates the averages and queues an
 * event. ReportOne then tells the rooms one player's average at a time, and OnCrossPing takes in
 * such reports from others. The state of each player lives in PeerPlayer, where inFlight ties a
 * sent ping to its answer.
 */
#include "online/PeerPings.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "foundation/TimeUtil.h"
#include "online/ChatClient.h"
#include "online/OnlineUtilities.h"
#include "online/PeerClient.h"
#include "online/PeerNames.h"
#include "online/PeerPlayers.h"
#include "online/UdpPinger.h"

namespace {

const PeerPings::Transport kUdpTransport = {
    [](uint16_t port, PeerPings::Result reply, void* user) {
      return UdpPinger::Instance().Init(nullptr, port, reply, user, nullptr, nullptr);
    },
    [](uint32_t address, uint16_t port, PeerPings::Result callback, void* user, uint32_t timeoutMs) {
      UdpPinger::Instance().Ping(address, port, callback, user, false, timeoutMs);
    },
    [] { UdpPinger::Instance().Think(); },
    [] { UdpPinger::Instance().Shutdown(); },
};

const PeerPings::Transport* gTransport = nullptr;

const PeerPings::Transport& CurrentTransport() { return gTransport ? *gTransport : kUdpTransport; }

bool InAnyRoom(const PeerPlayer& p, const bool (&rooms)[kPeerRoomCount]) {
  for (int32_t r = 0; r < kPeerRoomCount; ++r)
    if (p.inRoomOf[r] && rooms[r]) return true;
  return false;
}

// An urgent player skips the spacing and the back-off, but still needs the mark and a known
// address, and must not be playing, away, local or already waiting for an answer.
bool Candidate(const PeerPlayer& p, uint32_t now) {
  if (!p.pingMark || !p.addressKnown || p.inFlight || p.isLocal) return false;
  for (int32_t r = 0; r < kPeerRoomCount; ++r)
    if (p.inRoomOf[r] && (p.flags[r] & (kPeerFlagPlaying | kPeerFlagAway))) return false;
  if (p.urgent) return true;
  const uint32_t sinceSent = ElapsedTicks(now, p.lastSent);
  // The fourth ping lost in a row starts the back-off: the next one waits until 120 seconds after
  // the last was sent.
  if (p.lostInARow > PeerPings::kLostLimit && sinceSent < PeerPings::kBackOffMs) return false;
  const uint32_t interval = p.inRoomOf[kPeerStagingRoom]             ? PeerPings::kStagingIntervalMs
                            : p.answers < PeerPings::kSettledAnswers ? PeerPings::kNewPlayerIntervalMs
                                                                     : PeerPings::kSettledIntervalMs;
  // Both spans must have passed. A staging player is due 2000 ms after the last ping and 3500 ms
  // after the last answer, so a slow answer pushes the next ping back.
  return sinceSent >= interval && ElapsedTicks(now, p.lastAnswer) >= interval + PeerPings::kAfterAnswerMs;
}

}  // namespace

void PeerPings::SetTransport(const Transport* transport) { gTransport = transport; }

bool PeerPings::Start() {
  Stop();
  bool any = false;
  for (bool on : peer_.pingRooms_) any = any || on;
  // No room wanting pings is not a failure: the answer is true, and pinging stays off.
  if (!any) return true;
  const Transport& t = CurrentTransport();
  // One pinger per process: a second peer, or a port another program
  // holds, leaves this peer without pings rather than without a lobby.
  if (!t.init(kPort, &OnMeasured, this)) return false;
  // Stop must shut down the transport that was started here, even if SetTransport has installed
  // another since.
  started_ = &t;
  firstSlot_ = true;
  lastSlotStart_ = 0;
  lastReport_ = 0;
  // Answers to pings of an earlier run are no longer awaited. A mark left set would keep Candidate
  // from choosing that player again.
  if (peer_.players_) peer_.players_->ForEach([](PeerPlayer& p) { p.inFlight = false; });
  enabled_ = true;
  return true;
}

void PeerPings::Stop() {
  enabled_ = false;
  if (!started_) return;
  const Transport* t = started_;
  // Cleared before the shutdown, so that a callback raised by it finds pinging already stopped and
  // a nested Stop does nothing.
  started_ = nullptr;
  t->shutdown();
}

void PeerPings::OnJoined(PeerPlayer& player, int32_t roomType) const {
  if (roomType < 0 || roomType >= kPeerRoomCount) return;
  if (peer_.pingRooms_[roomType]) player.pingMark = true;
  if (peer_.crossPingRooms_[roomType]) player.crossPingMark = true;
  // Urgency alone does not bring a ping: Candidate still asks for pingMark, which depends on the
  // room's setting.
  if (roomType == kPeerStagingRoom) player.urgent = true;
}

// The room left must already be cleared in inRoomOf, or it would keep the marks alive. Marks are
// only taken away here, not set.
void PeerPings::OnLeft(PeerPlayer& player) const {
  if (player.pingMark) player.pingMark = InAnyRoom(player, peer_.pingRooms_);
  if (player.crossPingMark) player.crossPingMark = InAnyRoom(player, peer_.crossPingRooms_);
}

void PeerPings::OnAddressKnown(PeerPlayer& player) const {
  for (int32_t r = 0; r < kPeerRoomCount; ++r)
    if (player.inRoomOf[r]) OnJoined(player, r);
}

// The tests speak only for the occupant: where one does not settle it, the next is asked, and the
// nick order has the last word.
bool PeerPings::StaysAhead(const PeerPlayer& occupant, const PeerPlayer& candidate) {
  if (!occupant.answered && candidate.answered) return true;
  if (occupant.inRoomOf[kPeerStagingRoom] && !candidate.inRoomOf[kPeerStagingRoom]) return true;
  const int32_t bits = kPeerFlagOperator | kPeerFlagVoice;
  if ((occupant.flags[kPeerStagingRoom] & bits) && !(candidate.flags[kPeerStagingRoom] & bits)) return true;
  return PeerPlayerTable::NickBefore(occupant, candidate);
}

uint32_t PeerPings::Choose(const PeerPlayerTable& table, uint32_t now, uint32_t budget,
                           PeerPlayer* out[kMaxPerThink]) {
  if (budget > kMaxPerThink) budget = kMaxPerThink;
  uint32_t count = 0;
  // With no budget the full-array test below would hold at once and read lastNick while it is
  // still null.
  if (budget == 0) return 0;
  // The occupant whose nick sorts last: a player whose nick sorts after it
  // has every occupant staying ahead, and a full array turns it away before
  // it is even weighed (most of a crowded room, most thinks).
  const PeerPlayer* lastNick = nullptr;
  table.ForEach([&](PeerPlayer& p) {
    if (count == budget && PeerPlayerTable::NickBefore(*lastNick, p)) return;
    if (!Candidate(p, now)) return;
    uint32_t at = 0;
    while (at < count && StaysAhead(*out[at], p)) ++at;
    if (at >= budget) return;
    // Everything from at moves down one; the last of a full array drops out.
    const uint32_t end = count < budget ? count : budget - 1;
    // With a budget of 3 and A, C, D chosen, a player placed at 1 moves C to 2 and D drops out.
    for (uint32_t i = end; i > at; --i) out[i] = out[i - 1];
    out[at] = &p;
    if (count < budget) ++count;
    // Found anew after each insertion, because the player it pointed to may just have dropped out.
    lastNick = out[0];
    for (uint32_t i = 1; i < count; ++i)
      if (PeerPlayerTable::NickBefore(*lastNick, *out[i])) lastNick = out[i];
  });
  return count;
}

void PeerPings::Think(uint32_t now) {
  if (!enabled_ || !started_ || !peer_.players_) return;
  // If the last slot began at 1000 and now is 1095, two slots have passed and two players may be
  // pinged. The start then moves to 1080, so the 15 ms left over count towards the next slot.
  // After a long pause the budget is capped at kMaxPerThink and the rest is not made up.
  const uint32_t slots = firstSlot_ ? 1 : ElapsedTicks(now, lastSlotStart_) / kSlotMs;
  if (slots != 0) {
    firstSlot_ = false;
    lastSlotStart_ = now - now % kSlotMs;
  }
  PeerPlayer* chosen[kMaxPerThink] = {};
  const uint32_t count = Choose(*peer_.players_, now, slots < kMaxPerThink ? slots : kMaxPerThink, chosen);
  for (uint32_t i = 0; i < count; ++i) {
    PeerPlayer& p = *chosen[i];
    // Marked before sending, because the transport may answer within the call and OnPingAnswer
    // looks only for players in flight.
    p.inFlight = true;
    p.lastSent = now;
    p.urgent = false;
    started_->ping(p.address, kPort, &OnPingAnswer, this, kAnswerTimeoutMs);
    if (!started_) return;  // the transport answered at once and a callback stopped pinging
  }
  if (ElapsedTicks(now, lastReport_) > kReportSpacingMs) ReportOne(now);
  started_->think();
}

void PeerPings::OnPingAnswer(uint32_t address, uint16_t, int32_t ping, const uint8_t*, int32_t, void* user) {
  PeerPings* self = static_cast<PeerPings*>(user);
  if (!self->peer_.players_) return;
  PeerPlayer* found = nullptr;
  self->peer_.players_->ForEach([&](PeerPlayer& p) {
    // An answer names just an address, so when several players share one, the first still in
    // flight takes it and the others wait for their own.
    if (!found && p.addressKnown && p.address == address && p.inFlight) found = &p;
  });
  if (!found) return;
  found->inFlight = false;
  // Only -1 counts as a lost ping; any other negative value just frees the player for another.
  if (ping == -1)
    ++found->lostInARow;
  else if (ping >= 0)
    self->Record(*found, ping, ChatClient::Now());
}

// This is the reply handler given to the transport at init. It takes a measurement whether or not
// a ping is in flight, and leaves inFlight alone.
void PeerPings::OnMeasured(uint32_t address, uint16_t, int32_t ping, const uint8_t*, int32_t, void* user) {
  PeerPings* self = static_cast<PeerPings*>(user);
  if (ping < 0 || !self->peer_.players_) return;
  PeerPlayer* found = nullptr;
  self->peer_.players_->ForEach([&](PeerPlayer& p) {
    if (!found && p.addressKnown && p.address == address) found = &p;
  });
  if (found) self->Record(*found, ping, ChatClient::Now());
}

void PeerPings::Record(PeerPlayer& p, int32_t ping, uint32_t now) {
  ++p.answers;
  p.lostInARow = 0;
  ++p.answered;
  p.lastAnswer = now;
  // The newest sample goes first and the oldest falls off the end.
  for (uint32_t i = kSamples - 1; i > 0; --i) p.samples[i] = p.samples[i - 1];
  p.samples[0] = ping;
  if (p.sampleCount < kSamples) ++p.sampleCount;
  int64_t sum = 0;
  for (uint32_t i = 0; i < p.sampleCount; ++i) sum += p.samples[i];
  // The average rounds down: 40, 50, 60 and 80 sum to 230 and give 57. sampleCount is at least 1
  // here, as it was raised above.
  p.averagePing = int32_t(sum / int64_t(p.sampleCount));
  // A new measurement makes the player due for another report to the rooms.
  p.reported = false;
  PeerCallbackParams e;
  e.text[0] = p.nick;
  e.number[0] = ping;
  peer_.QueueEvent(PeerCallbackQueue::kPing, std::move(e));
}

// Picks the player whose last report is longest ago among those with an unreported measurement, so
// that everyone gets a turn.
void PeerPings::ReportOne(uint32_t now) {
  PeerPlayer* oldest = nullptr;
  uint32_t oldestAge = 0;
  peer_.players_->ForEach([&](PeerPlayer& p) {
    if (!p.crossPingMark || p.isLocal || !p.answered || p.reported) return;
    const uint32_t age = ElapsedTicks(now, p.lastReport);
    if (age < kPlayerReportSpacingMs) return;
    if (!oldest || age > oldestAge) oldest = &p, oldestAge = age;
  });
  if (oldest) Report(*oldest, now);
}

void PeerPings::Report(PeerPlayer& player, uint32_t now) {
  const std::string text = "PNG " + PeerNames::MakeAddressToken(player.address) + " " +
                           std::to_string(player.averagePing);
  for (int32_t r = 0; r < kPeerRoomCount; ++r) {
    if (!player.inRoomOf[r] || !peer_.crossPingRooms_[r] || peer_.roomPlayers_[r] > kMaxReportRoomPlayers) continue;
    if (!peer_.inRoom_[r] && !peer_.entering_[r]) continue;
    if (peer_.chat_ && !peer_.roomName_[r].empty())
      peer_.chat_->SendChannelMessage(peer_.roomName_[r].c_str(), text.c_str(), kChatUtm);
  }
  // Marked as reported even if no room took the message, so that this player does not hold up the
  // others.
  player.reported = true;
  player.lastReport = now;
  lastReport_ = now;
}

bool PeerPings::ParseCrossPing(const char* parameters, uint32_t& address, int32_t& ping) {
  // The token runs to the first space: ten characters at least, then the number.
  if (!parameters || std::strcspn(parameters, " ") < 10 || strnlen(parameters, 12) < 12) return false;
  if (parameters[0] != 'X' && parameters[9] != 'X') return false;
  const uint32_t value = PeerNames::DecodeAddressText(parameters + 1);
  if (value == 0) return false;
  // The token fills indexes 0 to 9 and a space follows, so the number starts at 11. A minus sign
  // fails the digit test.
  const char* p = parameters + 11;
  if (*p < '0' || *p > '9') return false;
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > INT32_MAX) return false;
  }
  address = OnlineUtilities::ToNetworkOrder(value);
  ping = int32_t(n);
  return true;
}

void PeerPings::OnCrossPing(const char* nick, const char* parameters, int32_t roomType) {
  if (roomType >= kPeerRoomCount) return;
  if (roomType >= 0 && !peer_.crossPingRooms_[roomType]) return;
  if (!parameters || !*parameters) return;
  const PeerPlayer* sender = peer_.FindPlayer(nick);
  uint32_t address = 0;
  int32_t ping = 0;
  if (!sender || !ParseCrossPing(parameters, address, ping)) return;
  const PeerPlayer* pinged = nullptr;
  peer_.players_->ForEach([&](const PeerPlayer& p) {
    if (!pinged && p.addressKnown && p.address == address) pinged = &p;
  });
  // A report about the sender's own address says nothing about another player and is ignored.
  if (!pinged || strcasecmp(pinged->nick.c_str(), sender->nick.c_str()) == 0) return;
  if (roomType >= 0) {
    if (!sender->inRoomOf[roomType]) return;
  } else {
    bool shared = false;
    // A private message names no room, so it counts only if this peer, the sender and the pinged
    // player are together in one with cross pings on.
    for (int32_t r = 0; r < kPeerRoomCount; ++r)
      shared = shared || (peer_.crossPingRooms_[r] && peer_.inRoom_[r] && sender->inRoomOf[r] && pinged->inRoomOf[r]);
    if (!shared) return;
  }
  PeerCallbackParams e;
  e.text[0] = sender->nick;
  e.text[1] = pinged->nick;
  e.number[0] = ping;
  peer_.QueueEvent(PeerCallbackQueue::kCrossPing, std::move(e));
}

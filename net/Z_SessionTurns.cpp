// The turn exchange of the session core: every player sends one turn packet
// per turn to every player, itself included; each machine keeps the packets per
// sender and hands the game one complete set per turn, in the same order
// everywhere. The lag watch notices a stalled game, lets the players vote a
// silent player out, drops it at a turn all of them can reach and relays its
// last packets to whoever lacks them.
#include <algorithm>
#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "net/NetClock.h"
#include "net/NetWire.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_SendList.h"
#include "net/Z_Session.h"
#include "net/Z_TurnNumber.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t w[4];
  PutLe32(w, v);
  b.insert(b.end(), w, w + 4);
}

uint32_t Get32(const uint8_t* p) { return uint32_t(GetLe16(p)) | uint32_t(GetLe16(p + 2)) << 16; }

// a lies after b by 1..limit turns.
bool Ahead(int32_t a, int32_t b, uint32_t limit) {
  // The distance is unsigned, so a turn that lies behind gives a huge value and fails the limit: 7
  // after 5 gives 2, while 5 after 7 gives 0xFFFFFFFC.
  const uint32_t d = Z_TurnNumber::Distance(a, b);
  return d != 0 && d <= limit;
}
}  // namespace

// ---------------------------------------------------------------- queries

bool Z_Session::TakesPartIn(int32_t id, int32_t t) const {
  if (!players_ || !ValidId(id)) return false;
  const Z_SessionPlayer& p = players_[id];
  switch (p.state) {
    case Z_SessionPlayer::kActive: return true;
    // A player that leaves before its first turn was handed out still takes
    // part from that turn on: machines that handed it out before the notice
    // came counted its packet, so every machine must.
    case Z_SessionPlayer::kLeaving: return p.startTurn == -1 || t >= p.startTurn;
    case Z_SessionPlayer::kInExchange: return t == p.startTurn;
    default: return false;
  }
}

bool Z_Session::Holds(int32_t id, int32_t t) const {
  // Only the two ends are compared, so the packets must be consecutive: ReceiveTurn numbers them
  // by counting and ReceiveRelayed accepts just the next number. The id is not checked here.
  const std::deque<TurnPacket>& list = turnPackets_[id];
  return !list.empty() && Z_TurnNumber::InRange(t, list.front().number, list.back().number);
}

uint32_t Z_Session::ActivePlayers() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < maxPlayers_; ++i) n += players_[i].active && players_[i].state != Z_SessionPlayer::kGone;
  return n;
}

// Complete means that each active player taking part in turn t has its packet held here. The check
// is not a pure query: a positive answer also ends a running lag watch.
bool Z_Session::IsTurnComplete(int32_t t) {
  bool any = false;
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    const Z_SessionPlayer& p = players_[i];
    if (!p.active || !TakesPartIn(int32_t(i), t)) continue;
    // The leave turn is the first one without the player, so waiting for its packet there would
    // stall the exchange.
    if (p.state == Z_SessionPlayer::kLeaving && p.leaveTurn == t) continue;
    if (!Holds(int32_t(i), t)) return false;
    any = true;
  }
  if (!any) return false;
  if (lagging_) {
    lagging_ = false;
    Post(15, 0);
  }
  return true;
}

bool Z_Session::TakesPart(int32_t slot) const { return state_ == kInSession && TakesPartIn(slot, executedTurn_); }

// Answers the turn that SendTurn will send next, not the last one sent: a sentTurn_ of 7 gives 8.
uint32_t Z_Session::SentTurn() const { return state_ == kInSession ? uint32_t(NextTurn(sentTurn_)) : 0; }

// executedTurn_ is the turn GatherTurn hands out next; the one handed out last is PrevTurn of it,
// which is what acknowledgements carry.
uint32_t Z_Session::ExecutedTurn() const { return state_ == kInSession ? uint32_t(executedTurn_) : 0; }

uint32_t Z_Session::HeldPackets(int32_t id) const {
  return ValidId(id) ? uint32_t(turnPackets_[id].size()) : 0;
}

bool Z_Session::IsPlayerInTurn(int32_t id, bool takingPart) {
  if (state_ != kInSession || !ValidId(id)) return false;
  const Z_SessionPlayer& p = players_[id];
  if (!takingPart) return p.state == Z_SessionPlayer::kActive;
  return TakesPartIn(id, executedTurn_) || (!inGame_ && p.state == Z_SessionPlayer::kAdmitted);
}

int32_t Z_Session::GetLastPacketNumber(int32_t id) {
  if (state_ != kInSession || !ValidId(id) || !TakesPartIn(id, executedTurn_) || turnPackets_[id].empty()) return -1;
  return turnPackets_[id].back().number;
}

void Z_Session::SetInGame(bool flag) {
  Lock guard(lock_);
  inGame_ = flag;
  const uint32_t now = NetClock::Now();
  // LagWatch measures turn progress in a game and per-player idle time outside one. Restarting the
  // matching clock keeps the time spent in the other mode from counting as a lag.
  if (flag) {
    progressTime_ = now;
  } else if (players_) {
    for (uint32_t i = 0; i < maxPlayers_; ++i)
      if (players_[i].active) players_[i].idleSince = now;
  }
}

void Z_Session::SetLagThreshold(uint32_t ms) {
  Lock guard(lock_);
  lagThreshold_ = ms;
}

void Z_Session::FlagPlayer(int32_t id) {
  Lock guard(lock_);
  if (!players_ || !ValidId(id) || !ValidId(localId_)) return;
  // This is the local vote, which acknowledgements carry to the others. ResetWatch rewrites the
  // votes when a lag begins.
  players_[localId_].flagged[id] = 1;
}

uint32_t Z_Session::GetPlayerIdleTime(int32_t id) {
  Lock guard(lock_);
  if (!players_ || !ValidId(id)) return 0;
  return NetClock::Now() - players_[id].receiveTime;
}

int32_t Z_Session::GetPlayerDelaySample(int32_t id, uint32_t n) {
  Lock guard(lock_);
  if (!players_ || !ValidId(id)) return 0;
  const std::deque<int32_t>& samples = players_[id].delaySamples;
  // Samples are kept newest first. With three of them, n of 0 to 2 gives a sample, 3 gives the end
  // mark -1 and anything larger gives 0.
  if (n < samples.size()) return samples[n];
  return n == samples.size() ? -1 : 0;
}

// ---------------------------------------------------------------- sending and gathering

bool Z_Session::SendTurn(Z_SendList& list, int32_t excluded) {
  Lock guard(lock_);
  if (state_ != kInSession || !inGame_) return false;
  const int32_t next = NextTurn(sentTurn_);
  uint8_t header[3] = {28, uint8_t(localId_), 0};
  Z_SendSegment segment{3, header, nullptr};
  // An excluded id of -1 means this machine's own new turn, with header, per-player bookkeeping
  // and retry; any other value passes the list on as it stands to everyone but that player,
  // ignoring failed sends.
  const bool own = excluded == -1;
  if (own) list.AddFront(segment);
  bool sent = true;
  for (uint32_t i = 0; i < maxPlayers_ && sent; ++i) {
    Z_SessionPlayer& p = players_[i];
    const int32_t id = int32_t(i);
    if (!p.introduced || !p.active || id == excluded || (!own && isHost_ && id == localId_)) continue;
    // A player joins the exchange when the turn it starts at is being sent, so that turn is the
    // first it gets from here.
    if (p.state == Z_SessionPlayer::kAdmitted && p.startTurn == next) SetState(p, Z_SessionPlayer::kInExchange);
    if (p.state != Z_SessionPlayer::kInExchange && p.state != Z_SessionPlayer::kActive) continue;
    if (!p.HasConnection()) continue;
    // turnSent lets a retry resume: if turn 8 reached players 0 and 1 and failed at 2, sentTurn_
    // stays at 7 and the next call sends turn 8 from player 2 on.
    if (!pumper_->IsConnectionOpen(p.connection) || (own && p.turnSent == next)) continue;
    if (pumper_->Send(true, list, p.connection)) {
      ++counters_.turnPacketsSent;
      if (own) p.turnSent = next;
    } else if (own) {
      sent = false;
    }
  }
  // The header segment lives on this stack frame, so it must leave the caller's list on success
  // and failure alike.
  if (own) list.RemoveFront();
  if (!sent) return false;
  // Runs after the header is off and only once no send has failed, so the hook sees the bare
  // payload, once per turn.
  if (own && sendHook_) {
    std::vector<uint8_t> bytes;
    bytes.reserve(list.total);
    for (const Z_SendSegment* s = list.first; s; s = s->next)
      if (s->length) bytes.insert(bytes.end(), static_cast<const uint8_t*>(s->data),
                                  static_cast<const uint8_t*>(s->data) + s->length);
    sendHook_(next, bytes.data(), uint32_t(bytes.size()), sendHookUser_);
  }
  if (own) sentTurn_ = next;
  return true;
}

// Takes over the buffer: a refusal releases it, and on acceptance the sender's deque holds it.
bool Z_Session::ReceiveTurn(int32_t from, Z_PacketBuffer* buffer, uint32_t now) {
  Z_SessionPlayer& p = players_[from];
  // Only a player admitted at a start turn has a number for its packets.
  if (p.state < Z_SessionPlayer::kAdmitted || p.state > Z_SessionPlayer::kLeaving || p.packetCounter == -1) {
    pool_->Release(buffer);
    return false;
  }
  // The turn is the sender's running count rather than a number read from the packet, so packets
  // must arrive in order with none lost or doubled.
  const int32_t number = p.packetCounter;
  // Lockstep keeps every player within a few turns of this machine: a sender
  // that runs far ahead is broken and would empty the pool.
  const bool runaway = executedTurn_ == -1
                           ? turnPackets_[from].size() >= kMaxTurnsAhead + turnHistory_
                           : Z_TurnNumber::Distance(number, executedTurn_) > kMaxTurnsAhead;
  // Before the first turn there is no executed number to measure from, so the count of held
  // packets is limited instead.
  if (runaway) {
    pool_->Release(buffer);
    KickPlayer(from, kLagDropReason, false);
    return false;
  }
  turnPackets_[from].push_back(TurnPacket{number, from, buffer});
  p.packetCounter = NextTurn(number);
  lastReceive_[from] = now;
  progressTime_ = now;
  lastPacketNumber_[from] = number;
  Post(10, from);
  if (IsTurnComplete(number)) Post(11, number);
  return true;
}

void Z_Session::ReleaseTurnPackets(int32_t id) {
  if (id < 0 || id >= int32_t(kMaxPlayersLimit)) return;
  for (TurnPacket& t : turnPackets_[id])
    if (pool_) pool_->Release(t.buffer);
  turnPackets_[id].clear();
}

void Z_Session::RemoveLeaving(int32_t id, bool withEvent4) {
  Z_SessionPlayer& p = players_[id];
  const uint32_t reason = p.leaveReason;
  SetState(p, Z_SessionPlayer::kGone);
  if (withEvent4) Post(4, id, 0, reason);
  Post(27, id, 0, reason);
  ChangeHostAfter(id);
  ReleaseSlot(id);
}

bool Z_Session::GatherTurn(uint32_t count, Z_PacketBuffer** out) {
  Lock guard(lock_);
  if (!inGame_) return false;
  // Outside a game the array is left untouched. From here on a null means no packet for that slot,
  // also when the turn is incomplete and the call fails.
  for (uint32_t i = 0; i < count; ++i) out[i] = nullptr;
  const int32_t e = executedTurn_;
  if (state_ != kInSession || !IsTurnComplete(e)) return false;
  Post(29, e);
  std::vector<int32_t> order;
  // The ids are copied because RemoveLeaving gives up slots inside the loop, which may change the
  // list being walked.
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) order.push_back(*id);
  for (int32_t id : order) {
    Z_SessionPlayer& p = players_[id];
    if (!p.active) continue;
    // The first turn handed out makes a joiner a full member. Clearing startTurn lets TakesPartIn
    // count it for every turn if it leaves later.
    if (p.state == Z_SessionPlayer::kInExchange && p.startTurn == e) {
      Post(26, id);
      if (!messages_.IsEmpty()) Post(9, id);
      SetState(p, Z_SessionPlayer::kActive);
      p.startTurn = -1;
    }
    if (p.state == Z_SessionPlayer::kLeaving && p.leaveTurn == e) {
      RemoveLeaving(id, false);
      continue;
    }
    if (!TakesPartIn(id, e)) continue;
    std::deque<TurnPacket>& list = turnPackets_[id];
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->number != e) continue;
      // The buffer stays in the session's deque; the game only borrows it until it is released,
      // for instance by the trim below.
      if (uint32_t(id) < count) out[id] = it->buffer;
      break;
    }
    // Old packets are kept because Relay may still have to send them to a player that is behind.
    // With a history of 10 and turn 20 due, a front packet of turn 9 goes, while turn 10 stays.
    if (!list.empty() && Z_TurnNumber::Distance(e, list.front().number) > turnHistory_) {
      pool_->Release(list.front().buffer);
      list.pop_front();
    }
  }
  executedTurn_ = NextTurn(e);
  executedTime_ = NetClock::Now();
  DeliverEvents(true);
  return true;
}

// ---------------------------------------------------------------- outside peers

bool Z_Session::AddLoopbackPeer(int32_t slot) {
  Lock guard(lock_);
  if (state_ != kInSession || !ValidId(slot) || slot == localId_ || players_[slot].state != Z_SessionPlayer::kFree ||
      !freeEntries_.Find(slot))
    return false;
  freeEntries_.RemoveValue(slot);
  activeEntries_.AddTail(slot);
  players_[slot].Reset(NetClock::Now());
  AdmitPeer(slot, executedTurn_);
  return true;
}

bool Z_Session::DeliverTurnPacket(int32_t slot, const uint8_t* packet, uint32_t length) {
  Lock guard(lock_);
  if (state_ != kInSession || !ValidId(slot) || slot == localId_ || players_[slot].HasConnection() ||
      length > maxTurnPayload_ || (length && !packet))
    return false;
  Z_PacketBuffer* b = CopyToBuffer(packet, length);
  return b && ReceiveTurn(slot, b, NetClock::Now());
}

void Z_Session::SetTurnSendHook(TurnSendHook hook, void* user) {
  Lock guard(lock_);
  sendHook_ = hook;
  sendHookUser_ = user;
}

// ---------------------------------------------------------------- acknowledgements

std::vector<uint8_t> Z_Session::BuildAcknowledgement(int32_t turn, uint32_t n, const std::vector<uint32_t>& flagWords,
                                                     const std::vector<int32_t>& numbers) {
  // One type byte, turn, count, flag words, then one number per player. Eight players give 1 + 4 +
  // 4 + 4 + 32 = 45 bytes, the exact length ReceiveAcknowledgement demands.
  std::vector<uint8_t> m{22};
  Put32(m, uint32_t(turn));
  Put32(m, n);
  for (uint32_t w : flagWords) Put32(m, w);
  for (int32_t v : numbers) Put32(m, uint32_t(v));
  return m;
}

void Z_Session::SendAcknowledgement(Z_SessionPlayer& to, uint32_t now) {
  std::vector<int32_t> numbers(maxPlayers_, -1);
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    const int32_t id = int32_t(i);
    if (players_[i].active && players_[i].state >= Z_SessionPlayer::kAdmitted &&
        players_[i].state <= Z_SessionPlayer::kLeaving) {
      numbers[i] = GetLastPacketNumber(id);
      continue;
    }
    int32_t& last = lastPacketNumber_[i];
    // A slot without an admitted player keeps its remembered number only while that is near: with
    // a history of 20 and executed turn 100, a last number of 90 is still reported, while 70
    // becomes -1.
    if (last != -1 && !Ahead(last, executedTurn_, kMaxTurnsAhead) && last != executedTurn_ &&
        Z_TurnNumber::Distance(executedTurn_, last) > turnHistory_)
      last = -1;
    numbers[i] = last;
  }
  // One heap block per acknowledgement, freed once it has been handed to the transport.
  // Bit i of the flag words: the local player counts player i as lost (ids
  // beyond the session's count as lost).
  const std::vector<uint8_t>& flagged = players_[localId_].flagged;
  // Rounded up to whole words: 10 players need one word, whose bits 10 to 31 are set as lost. The
  // id test comes first so that flagged is not read past the player count.
  std::vector<uint32_t> words((maxPlayers_ + 31) / 32, 0);
  for (uint32_t id = 0; id < words.size() * 32; ++id)
    if (id >= maxPlayers_ || flagged[id]) words[id / 32] |= 1u << (id % 32);
  const std::vector<uint8_t> body = BuildAcknowledgement(PrevTurn(executedTurn_), maxPlayers_, words, numbers);
  if (to.HasConnection()) pumper_->SendBuffer(uint32_t(body.size()), body.data(), to.connection, false);
  to.ackSentTime = now;
}

void Z_Session::ReceiveAcknowledgement(int32_t from, const std::vector<uint8_t>& bytes, uint32_t now) {
  const uint64_t length = bytes.size();
  if (length < 9 || !ValidId(localId_)) return;
  Z_ByteReader in(bytes.data() + 1, uint32_t(length - 1));
  uint32_t turn = 0, n = 0;
  in.ReadU32(turn);
  in.ReadU32(n);
  // Every machine of the session has the same player count; any other count
  // is a forged or broken message (and would size the vote set at will).
  if (n != maxPlayers_) return;
  const uint32_t words = (n + 31) / 32;
  if (length != 9 + 4ull * (words + maxPlayers_)) return;
  std::vector<uint8_t> flags(n, 0);
  for (uint32_t w = 0; w < words; ++w) {
    uint32_t bits = 0;
    in.ReadU32(bits);
    for (uint32_t b = 0; b < 32 && w * 32 + b < n; ++b) flags[w * 32 + b] = uint8_t(bits >> b & 1u);
  }
  Z_SessionPlayer& local = players_[localId_];
  Z_SessionPlayer& sender = players_[from];
  for (uint32_t i = 0; i < n; ++i) {
    // Another player's vote is adopted only when this machine finds the accused silent too and has
    // not flagged itself, so a vote alone does not spread.
    if (flags[i] && !local.flagged[localId_] && players_[i].silent) local.flagged[i] = 1;
  }
  const uint32_t since = now - sender.receiveTime;
  // The sample is the delay beyond the expected period: with a period of 1000, a gap of 1250 gives
  // 250 and a gap of 900 gives 0.
  sender.delaySamples.push_front(since > sender.ackPeriod ? int32_t(since - sender.ackPeriod) : 0);
  if (sender.delaySamples.size() > kMaxDelaySamples) sender.delaySamples.pop_back();
  sender.flagged = flags;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = 0;
    in.ReadU32(v);
    // DropLagging takes the leave turn from these numbers and Relay uses them to pick the missing
    // packets.
    sender.reported[i] = int32_t(v);
  }
  sender.receiveTime = sender.idleSince = now;
}

// ---------------------------------------------------------------- lag watch

void Z_Session::ResetWatch(Z_SessionPlayer& p, uint32_t now) {
  // The acknowledgements carry the votes: they must come several times within
  // the threshold, or live players would look silent between two of them.
  p.ackPeriod = lagThreshold_ >= 2000 ? 1000 : std::max(lagThreshold_ / 2, 1u);
  p.receiveTime = p.idleSince = now;
  // Backdated by a full period so that LagWatch sends the first acknowledgement at once.
  p.ackSentTime = now - p.ackPeriod;
  p.silent = false;
  p.lagConfirmed = false;
  std::fill(p.reported.begin(), p.reported.end(), -1);
  p.delaySamples.clear();
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    const Z_SessionPlayer& q = players_[i];
    const bool live = q.active && q.state != Z_SessionPlayer::kGone && !q.lagConfirmed;
    p.flagged[i] = live ? 0 : 1;
  }
}

void Z_Session::SlowAdmissionCheck(uint32_t now) {
  if (!isHost_ || !lagging_ || !ValidId(localId_)) return;
  std::vector<uint8_t>& flagged = players_[localId_].flagged;
  for (uint32_t i = 0; i < maxPlayers_ && i < flagged.size(); ++i) {
    const Z_SessionPlayer& p = players_[i];
    const bool entering = p.state == Z_SessionPlayer::kConnecting || p.state == Z_SessionPlayer::kAdmitted ||
                          p.state == Z_SessionPlayer::kInExchange;
    // This only casts the host's vote; the removal still goes through the voting in LagWatch.
    if (int32_t(i) != localId_ && entering && now - p.stateTime >= kSlowAdmissionMs) flagged[i] = 1;
  }
}

void Z_Session::LagWatch(uint32_t now) {
  const uint32_t active = ActivePlayers();
  auto someoneIdle = [&] {
    for (uint32_t i = 0; i < maxPlayers_; ++i) {
      const Z_SessionPlayer& p = players_[i];
      const bool watched = p.state == Z_SessionPlayer::kActive || p.state == Z_SessionPlayer::kLeaving ||
                           (!inGame_ && p.state == Z_SessionPlayer::kAdmitted);
      if (int32_t(i) != localId_ && p.active && watched && now - p.idleSince > lagThreshold_) return true;
    }
    return false;
  };
  if (!lagging_) {
    if (!lagThreshold_ || active < 2) return;
    // In a game an accepted turn packet from anyone resets progressTime_, so only a standstill of
    // them all starts the watch; outside a game one idle player is enough.
    const bool begins = inGame_ ? now - progressTime_ >= lagThreshold_ : someoneIdle();
    if (!begins) return;
    lagging_ = true;
    Post(14, 0);
    for (uint32_t i = 0; i < maxPlayers_; ++i)
      if (players_[i].active) ResetWatch(players_[i], now);
  }
  if (!((inGame_ || someoneIdle()) && active >= 2)) {
    lagging_ = false;
    Post(15, 0);
    return;
  }
  Z_SessionPlayer& local = players_[localId_];
  std::vector<int32_t> order;
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) order.push_back(*id);
  auto live = [&](const Z_SessionPlayer& q) { return q.active && q.state != Z_SessionPlayer::kGone; };
  for (int32_t id : order) {
    Z_SessionPlayer& p = players_[id];
    if (!live(p)) continue;
    // Each player passes two stages in separate calls: the votes first make it confirmed as
    // lagging, then the others must agree before it is dropped.
    if (!p.lagConfirmed) {
      if (now - p.ackSentTime >= p.ackPeriod) SendAcknowledgement(p, now);
      p.silent = now - p.receiveTime > lagThreshold_;
      uint32_t votes = 0;
      for (uint32_t i = 0; i < maxPlayers_; ++i) votes += live(players_[i]) && players_[i].flagged[id];
      // The local player is not voted out on its own machine. Among three or more players two
      // votes are needed, so a single broken line between two machines removes nobody; with two
      // players one vote has to do.
      if (id == localId_ || votes < (active > 2 ? 2u : 1u)) continue;
      local.flagged[id] = 1;
      // Silent players cannot answer, so they are passed over. With players 0 to 3 and 3 silent,
      // votes from 0 and 1 make 2 add its own, and then all agree.
      bool all = true;
      for (uint32_t i = 0; i < maxPlayers_ && all; ++i)
        if (live(players_[i])) all = players_[i].silent || players_[i].flagged[id];
      if (all) p.lagConfirmed = true;
    } else {
      // Stricter than the first stage: silence no longer excuses a missing vote, only being
      // confirmed as lagging itself does.
      bool all = true;
      for (uint32_t i = 0; i < maxPlayers_ && all; ++i)
        if (live(players_[i])) all = players_[i].lagConfirmed || players_[i].flagged[id];
      if (!all) continue;
      DropLagging(id, now);
      // One drop ends the watch; another lagging player needs a new watch with fresh votes.
      lagging_ = false;
      Post(15, 0);
      return;
    }
  }
}

void Z_Session::DropLagging(int32_t id, uint32_t) {
  Z_SessionPlayer& p = players_[id];
  // D, the first turn without the player: the turn after the newest of its
  // packets that any other player holds, and no earlier than the executed
  // turn. (A machine may already have executed the newest held packet, so D
  // must lie after it for every machine to hand out the same sets.) A report
  // far beyond the executed turn cannot be true and would put D out of every
  // machine's reach.
  int32_t d = executedTurn_;
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    const Z_SessionPlayer& q = players_[i];
    if (int32_t(i) == id || !q.active || q.state == Z_SessionPlayer::kGone || q.reported[id] == -1) continue;
    const int32_t after = NextTurn(q.reported[id]);
    // The second test only moves d forward. With executed turn 20 and reports of 21, 23 and 20,
    // the steps are 22, 24 and no change, so the leave turn is 24.
    if (Ahead(after, executedTurn_, kMaxTurnsAhead) && Ahead(after, d, kMaxTurnsAhead)) d = after;
  }
  if (p.state == Z_SessionPlayer::kLeaving && p.leaveTurn == d) return;
  SetState(p, Z_SessionPlayer::kLeaving);
  // GatherTurn removes the player on reaching this turn, and IsTurnComplete stops waiting for it
  // there.
  p.leaveTurn = d;
  p.leaveReason = kLagDrop;
  Relay(id);
  if (p.HasConnection()) pumper_->Disconnect(kLagDrop, p.connection, false);
  if (Ahead(executedTurn_, d, 0x7FFFFFFF)) RemoveLeaving(id, true);
}

void Z_Session::Relay(int32_t id) {
  const std::deque<TurnPacket>& list = turnPackets_[id];
  if (!TakesPartIn(id, executedTurn_) || list.empty()) return;
  const int32_t h = list.back().number;
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    const Z_SessionPlayer& q = players_[i];
    if (int32_t(i) == id || int32_t(i) == localId_ || !q.active || q.silent || !q.HasConnection() ||
        !TakesPartIn(int32_t(i), executedTurn_))
      continue;
    const int32_t r = q.reported[id];
    // Only the held turns after R: a report at or after H leaves nothing to send.
    if (r == -1 || !Ahead(h, r, kMaxTurnsAhead + turnHistory_)) continue;
    // Counts back from the newest held packet: with turns 18 to 23 held and a report of 21, the
    // span is 2 and only 22 and 23 are sent.
    const uint32_t span = Z_TurnNumber::Distance(h, r);
    for (const TurnPacket& t : list) {
      if (!Ahead(t.number, r, span)) continue;
      uint8_t packet[kMaxRelayedPacket];
      const uint32_t length = std::min(pool_->GetLength(t.buffer), kMaxRelayedPacket);
      if (length && pool_->ReadAll(t.buffer, packet, kMaxRelayedPacket) != pool_->GetLength(t.buffer)) continue;
      uint8_t header[9] = {23};
      PutLe32(header + 1, uint32_t(id));
      PutLe32(header + 5, uint32_t(t.number));
      Z_SendSegment head{9, header, nullptr}, body{length, packet, nullptr};
      Z_SendList message;
      message.Append(head);
      message.Append(body);
      pumper_->Send(true, message, q.connection);
      pumper_->Pump(false);
    }
  }
}

std::vector<uint8_t> Z_Session::BuildRelayedTurn(int32_t player, int32_t turn, const uint8_t* packet,
                                                 uint32_t length) {
  std::vector<uint8_t> m{23};
  Put32(m, uint32_t(player));
  Put32(m, uint32_t(turn));
  if (length) m.insert(m.end(), packet, packet + length);
  return m;
}

void Z_Session::ReceiveRelayed(int32_t from, Z_PacketBuffer* buffer, const std::vector<uint8_t>& bytes,
                               uint32_t now) {
  const uint32_t length = uint32_t(bytes.size());
  bool accepted = false;
  int32_t player = -1, turn = -1;
  if (length >= 9 && length - 9 <= maxTurnPayload_ && state_ == kInSession && from >= 0 && ValidId(localId_)) {
    player = int32_t(Get32(bytes.data() + 1));
    turn = int32_t(Get32(bytes.data() + 5));
    const Z_SessionPlayer& sender = players_[from];
    const bool senderLive = sender.active && sender.state >= Z_SessionPlayer::kAdmitted &&
                            sender.state <= Z_SessionPlayer::kLeaving;
    // This machine's own packets never need relaying.
    if (ValidId(player) && player != from && player != localId_ && senderLive) {
      const Z_SessionPlayer& p = players_[player];
      const bool known = p.state >= Z_SessionPlayer::kAdmitted && p.state <= Z_SessionPlayer::kLeaving;
      // A relayed packet counts only for a player this machine has itself flagged or confirmed as
      // lagging; any other is expected to send its own.
      const bool voted = p.lagConfirmed || players_[localId_].flagged[player];
      // Only the very next turn of the player: a gap would make a turn with no
      // packet count as held. Never past the turn it leaves at.
      const bool next = p.packetCounter != -1 && turn == p.packetCounter && !Holds(player, turn);
      const bool beyondLeave = p.state == Z_SessionPlayer::kLeaving && Ahead(turn, p.leaveTurn, 0x7FFFFFFF);
      accepted = known && voted && next && !beyondLeave;
    }
  }
  // Without the 9 header bytes the buffer holds just the turn packet. A refused buffer is released
  // here, an accepted one passes to the player's deque.
  if (!accepted || !pool_->SkipFront(buffer, 9)) {
    pool_->Release(buffer);
    return;
  }
  Z_SessionPlayer& p = players_[player];
  turnPackets_[player].push_back(TurnPacket{turn, player, buffer});
  // Advancing the count lets the next relayed turn follow: after 22 is taken, 23 is the one
  // accepted.
  p.packetCounter = NextTurn(turn);
  lastPacketNumber_[player] = turn;
  lastReceive_[player] = now;
  Post(10, player);
  if (IsTurnComplete(executedTurn_)) Post(11, turn);
}

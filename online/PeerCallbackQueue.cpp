/*
 * Holds the peer client's pending callbacks and runs them later, either in queue order or for one
 * awaited operation. Queue stores the callback with its parameters in an entry, Deliver picks
 * entries, and DeliverOne calls through the table row of the entry's kind and then removes the
 * entry. Callbacks may re-enter the queue, so a running entry is marked as delivering; nested
 * deliveries and the drop functions pass over it, and loops find their place again after a call.
 */
#include "online/PeerCallbackQueue.h"

#include "online/PeerClient.h"
#include "online/ServerRecord.h"

// Defaulted here, where ServerRecord.h is included and the full type is known, so the parameters
// can be moved and destroyed.
PeerCallbackParams::PeerCallbackParams() = default;
PeerCallbackParams::PeerCallbackParams(PeerCallbackParams&&) noexcept = default;
PeerCallbackParams& PeerCallbackParams::operator=(PeerCallbackParams&&) noexcept = default;
PeerCallbackParams::~PeerCallbackParams() = default;

namespace {

using Entry = PeerCallbackEntry;
using Q = PeerCallbackQueue;

// A text that was never set arrives as null, so a callback can tell it from an empty one. The
// pointer leads into the entry's parameters, which go away after the call; a callback that needs
// the text longer must copy it.
const char* PeerText(const Entry& e, int i) { return e.params.text[i] ? e.params.text[i]->c_str() : nullptr; }
template <typename F>
F PeerCast(const Entry& e) {
  // Entries store callbacks of different signatures under one generic function pointer type.
  // Calling through a type other than the original is undefined, and nothing checks it at run
  // time, so the code that queues a kind must pass exactly the type its table row casts to.
  return reinterpret_cast<F>(e.callback);
}
const int32_t* N(const Entry& e) { return e.params.number; }

using CallFunction = void (*)(PeerClient* peer, Entry& e);
struct PeerKindRow {
  // Rows are found by position, not by this field, so the row at index k must be the one for kind
  // k. Unused kinds keep a row with a null call to hold the later ones in place.
  int32_t kind;
  CallFunction call;  // null: a kind this client never queues
};

// How each kind hands its copied parameters to the owner's callback.
const PeerKindRow kPeerKinds[Q::kKindCount] = {
    {Q::kConnect, [](PeerClient* p, Entry& e) { PeerCast<PeerConnectCallback>(e)(p, e.success, e.param); }},
    {Q::kJoinRoom,
     [](PeerClient* p, Entry& e) { PeerCast<PeerJoinRoomCallback>(e)(p, e.success, N(e)[0], N(e)[1], e.param); }},
    {Q::kGroupRoom,
     [](PeerClient* p, Entry& e) {
       // The slots in number follow the order in which the queuing code filled them, not the
       // callback's argument order: slot 0 goes before the server and slots 1 to 4 after the text.
       // A change to either side needs the same change on the other.
       PeerCast<PeerListGroupRoomsCallback>(e)(p, e.success, N(e)[0], e.params.server.get(), PeerText(e, 0), N(e)[1],
                                               N(e)[2], N(e)[3], N(e)[4], e.param);
     }},
    {Q::kGameList,
     [](PeerClient* p, Entry& e) {
       PeerCast<PeerListingGamesCallback>(e)(p, e.success, PeerText(e, 0), e.params.server.get(), N(e)[0], N(e)[1],
                                             N(e)[2], e.param);
     }},
    {Q::kNickError,
     [](PeerClient* p, Entry& e) { PeerCast<PeerNickErrorCallback>(e)(p, N(e)[0], PeerText(e, 0), e.param); }},
    {5, nullptr},
    {Q::kPlayerInfo,
     [](PeerClient* p, Entry& e) {
       PeerCast<PeerPlayerInfoCallback>(e)(p, e.success, PeerText(e, 0), e.params.address, N(e)[0], e.param);
     }},
    {Q::kPlayerProfileId,
     [](PeerClient* p, Entry& e) {
       PeerCast<PeerPlayerProfileIdCallback>(e)(p, e.success, PeerText(e, 0), N(e)[0], e.param);
     }},
    {Q::kPlayerAddress,
     [](PeerClient* p, Entry& e) {
       PeerCast<PeerPlayerAddressCallback>(e)(p, e.success, PeerText(e, 0), e.params.address, e.param);
     }},
    {Q::kRoomMessage,
     [](PeerClient* p, Entry& e) {
       // The type comes from the PeerCallbacks member itself, so a changed signature is followed
       // here without a second declaration to keep in step.
       PeerCast<decltype(PeerCallbacks::roomMessage)>(e)(p, N(e)[0], PeerText(e, 0), PeerText(e, 1), N(e)[1], e.param);
     }},
    {Q::kRoomUtm,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::roomUtm)>(e)(p, N(e)[0], PeerText(e, 0), PeerText(e, 1), PeerText(e, 2),
                                                     N(e)[1], e.param);
     }},
    {Q::kRoomNameChanged,
     [](PeerClient* p, Entry& e) { PeerCast<decltype(PeerCallbacks::roomNameChanged)>(e)(p, N(e)[0], e.param); }},
    {Q::kRoomModeChanged,
     [](PeerClient* p, Entry& e) {
       // Passes the address of the entry's own mode, which is valid only until the callback
       // returns.
       PeerCast<decltype(PeerCallbacks::roomModeChanged)>(e)(p, N(e)[0], &e.params.mode, e.param);
     }},
    {Q::kPlayerMessage,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::playerMessage)>(e)(p, PeerText(e, 0), PeerText(e, 1), N(e)[0], e.param);
     }},
    {Q::kPlayerUtm,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::playerUtm)>(e)(p, PeerText(e, 0), PeerText(e, 1), PeerText(e, 2), N(e)[0],
                                                       e.param);
     }},
    {Q::kReadyChanged,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::readyChanged)>(e)(p, PeerText(e, 0), N(e)[0], e.param);
     }},
    {Q::kGameStarted,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::gameStarted)>(e)(p, e.params.server.get(), PeerText(e, 0), e.param);
     }},
    {Q::kPlayerJoined,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::playerJoined)>(e)(p, N(e)[0], PeerText(e, 0), e.param);
     }},
    {Q::kPlayerLeft,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::playerLeft)>(e)(p, N(e)[0], PeerText(e, 0), PeerText(e, 1), e.param);
     }},
    {Q::kKicked,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::kicked)>(e)(p, N(e)[0], PeerText(e, 0), PeerText(e, 1), e.param);
     }},
    {Q::kNewPlayerList,
     [](PeerClient* p, Entry& e) { PeerCast<decltype(PeerCallbacks::newPlayerList)>(e)(p, N(e)[0], e.param); }},
    {Q::kPlayerChangedNick,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::playerChangedNick)>(e)(p, N(e)[0], PeerText(e, 0), PeerText(e, 1), e.param);
     }},
    {Q::kRoomPlayerInfo,
     [](PeerClient* p, Entry& e) {
       // Only while the peer is still in that room.
       if (!p->InRoom(N(e)[0])) return;
       // The room is tested at delivery because it may have been left since the entry was queued.
       // A skipped entry still counts as delivered and is removed by DeliverOne.
       PeerCast<decltype(PeerCallbacks::playerInfo)>(e)(p, N(e)[0], PeerText(e, 0), e.params.address, N(e)[1],
                                                        e.param);
     }},
    {Q::kDisconnected,
     [](PeerClient* p, Entry& e) { PeerCast<decltype(PeerCallbacks::disconnected)>(e)(p, PeerText(e, 0), e.param); }},
    {Q::kPing,
     [](PeerClient* p, Entry& e) { PeerCast<decltype(PeerCallbacks::ping)>(e)(p, PeerText(e, 0), N(e)[0], e.param); }},
    {Q::kCrossPing,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::crossPing)>(e)(p, PeerText(e, 0), PeerText(e, 1), N(e)[0], e.param);
     }},
    {26, nullptr},
    {Q::kGlobalKeyChanged,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::globalKeyChanged)>(e)(p, PeerText(e, 0), PeerText(e, 1), PeerText(e, 2),
                                                              e.param);
     }},
    {Q::kRoomKeyChanged,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::roomKeyChanged)>(e)(p, N(e)[0], PeerText(e, 0), PeerText(e, 1),
                                                            PeerText(e, 2), e.param);
     }},
    {29, nullptr},
    {30, nullptr},
    {Q::kPlayerFlagsChanged,
     [](PeerClient* p, Entry& e) {
       PeerCast<decltype(PeerCallbacks::playerFlagsChanged)>(e)(p, N(e)[0], PeerText(e, 0), N(e)[1], N(e)[2],
                                                                e.param);
     }},
    {32, nullptr},
    {33, nullptr},
};

}  // namespace

// The range test must come first, as it guards the table index. Queue relies on this check, which
// is why DeliverOne can call through the row without testing for null.
bool PeerCallbackQueue::IsProduced(int32_t kind) {
  return kind >= 0 && kind < kKindCount && kPeerKinds[kind].call != nullptr;
}

int32_t PeerCallbackQueue::Queue(int32_t success, PeerCallbackEntry::AnyCallback callback, void* param, int32_t kind,
                                 PeerCallbackParams&& params, int32_t operationId) {
  // A refusal returns -1 before params is moved from, so the caller's parameters are still intact.
  // Otherwise the caller's own operationId comes back.
  if (!callback || !IsProduced(kind) || entries_.size() >= kMaxEntries) return -1;
  auto e = std::make_unique<PeerCallbackEntry>();
  e->kind = kind;
  e->success = success;
  e->callback = callback;
  e->param = param;
  e->params = std::move(params);
  e->operationId = operationId;
  // Orders only grow, and entries are appended at the back and erased in place, so entries_ stays
  // sorted by order; After depends on that. The sweep in Deliver starts with After(0), so an entry
  // of order 0 would be passed over.
  e->order = nextOrder_++;
  entries_.push_back(std::move(e));
  ++queued_;
  return operationId;
}

size_t PeerCallbackQueue::IndexOf(const PeerCallbackEntry* entry) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].get() == entry) return i;
  return entries_.size();
}

// Finds the first entry queued later than the given order, or the size when there is none. With
// orders 3, 5 and 8, After(5) answers index 2, and it still does its job if 5 has been erased
// meanwhile.
size_t PeerCallbackQueue::After(uint64_t order) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i]->order > order) return i;
  return entries_.size();
}

void PeerCallbackQueue::DeliverOne(PeerClient* peer, PeerCallbackEntry* entry) {
  // The mark keeps a nested Deliver from running this entry twice and the drop functions from
  // freeing it during its own callback. The entry is a separate heap object, so the pointer also
  // survives when a nested Queue makes the container grow.
  entry->delivering = true;
  ++dispatchDepth_;
  kPeerKinds[entry->kind].call(peer, *entry);
  --dispatchDepth_;
  entry->delivering = false;
  ++delivered_;
  // The call may have queued, delivered or dropped others: find it again.
  const size_t at = IndexOf(entry);
  if (at < entries_.size()) entries_.erase(entries_.begin() + ptrdiff_t(at));
}

void PeerCallbackQueue::Deliver(PeerClient* peer, int32_t operationId) {
  // With an operation id, at most one callback runs: the earliest idle entry that has this id or
  // reports a disconnect. With operations 7, a disconnect and 9 queued, Deliver(9) delivers the
  // disconnect, and another call is needed to reach 9.
  if (operationId != -1) {
    for (const auto& e : entries_)
      if (!e->delivering && (e->operationId == operationId || e->kind == kDisconnected)) {
        DeliverOne(peer, e.get());
        // Has to leave at once: the callback and the erase may have invalidated the loop's
        // iterators.
        return;
      }
    return;
  }
  uint64_t at = 0;
  // Looks up its place by order after each call, since indexes may have shifted. If the callback
  // of order 1 drops 2 and queues 3, After(1) goes on to 3, so entries queued during the sweep are
  // delivered in it too.
  for (size_t i = After(0); i < entries_.size(); i = After(at)) {
    PeerCallbackEntry* e = entries_[i].get();
    // Read before the delivery, because DeliverOne destroys the entry. It also moves the sweep
    // past an entry that is already running further up the stack.
    at = e->order;
    if (e->delivering) continue;
    DeliverOne(peer, e);
    // Once a callback has asked for shutdown no further ones run from this sweep; the remaining
    // entries stay queued.
    if (peer->IsShutdownRequested()) return;
  }
}

// Counts an entry whose callback is running as well, so an operation asked about from inside its
// own callback is still reported as queued.
bool PeerCallbackQueue::HasQueued(int32_t operationId) const {
  for (const auto& e : entries_)
    if (e->operationId == operationId) return true;
  return false;
}

void PeerCallbackQueue::DropKind(int32_t kind) {
  // The index advances only when nothing was erased, since an erase shifts the next entry into the
  // same place.
  for (size_t i = 0; i < entries_.size();)
    if (entries_[i]->kind == kind && !entries_[i]->delivering)
      entries_.erase(entries_.begin() + ptrdiff_t(i));
    else
      ++i;
}

// Removes pending listing callbacks for one game, so they are not delivered after it is gone. A
// game of 0 matches nothing, which leaves entries without a game number in place.
void PeerCallbackQueue::DropGame(uint64_t game) {
  for (size_t i = 0; i < entries_.size();)
    if (entries_[i]->kind == kGameList && !entries_[i]->delivering && game != 0 && entries_[i]->params.game == game)
      entries_.erase(entries_.begin() + ptrdiff_t(i));
    else
      ++i;
}

// The queue may not be empty afterwards: running entries stay until their DeliverOne removes them.
// The order counter is not reset, so a sweep in progress still finds entries queued later.
void PeerCallbackQueue::Clear() {
  for (size_t i = 0; i < entries_.size();)
    if (!entries_[i]->delivering)
      entries_.erase(entries_.begin() + ptrdiff_t(i));
    else
      ++i;
}

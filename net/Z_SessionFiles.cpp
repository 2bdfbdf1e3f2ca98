// Z_Session: sending a disk file to one player over its reliable connection
// (kinds 29..33). The sender offers, the receiving game accepts or refuses,
// and the file then flows in chunks sized by how full the connection's send
// queue is.
#include <algorithm>
#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileSystem.h"
#include "net/NetClock.h"
#include "net/NetWire.h"
#include "net/Z_Pumper.h"
#include "net/Z_SendList.h"
#include "net/Z_Session.h"
#include "net/Z_SessionTransfer.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// The name after the last folder separator.
Z_String FileNameOf(const Z_String& path) {
  Z_String name(path);
  // Taking the later of the two positions handles mixed separators: in "a\b/c.txt" they are 1 and
  // 3, so the name starts at 4 and is 5 characters long.
  const int32_t slash = std::max(path.FindCharReverse(u'\\'), path.FindCharReverse(u'/'));
  if (slash >= 0) name.Substring(slash + 1, path.GetLength() - slash - 1);
  return name;
}
}  // namespace

std::vector<uint8_t> Z_Session::BuildFileOffer(uint32_t id, uint64_t size, uint32_t offset, uint32_t userValue,
                                               const char* name, bool terminated) {
  // The kind and five words, with the 64-bit size split into low and high halves, take 21 bytes,
  // and the name starts right after. The receiver drops an offer whose name lacks the closing
  // zero.
  std::vector<uint8_t> m{29};
  for (uint32_t v : {id, uint32_t(size), uint32_t(size >> 32), offset, userValue}) AppendLe32(m, v);
  if (name) m.insert(m.end(), name, name + std::strlen(name));
  if (terminated) m.push_back(0);
  return m;
}

// ---------------------------------------------------------------- lists

Z_SessionTransfer* Z_Session::FindTransfer(uint32_t id, uint32_t connection, TransferList** list) {
  // Used for messages from the network. The sending side chooses the id, so the connection must
  // match too; otherwise one player's message could act on another player's transfer.
  for (TransferList* l : {&incomingTransfers_, &outgoingTransfers_, &pendingTransfers_}) {
    for (Z_SessionTransfer* t : *l) {
      if (t->id != id || t->connection != connection) continue;
      if (list) *list = l;
      return t;
    }
  }
  return nullptr;
}

Z_SessionTransfer* Z_Session::FindById(uint32_t id, TransferList** list) {
  // Used for calls from the game, which knows only the id. The first match wins, in the order
  // incoming, outgoing, pending.
  for (TransferList* l : {&incomingTransfers_, &outgoingTransfers_, &pendingTransfers_}) {
    for (Z_SessionTransfer* t : *l) {
      if (t->id != id) continue;
      if (list) *list = l;
      return t;
    }
  }
  return nullptr;
}

// The list must be the one that holds the transfer, or a dangling pointer stays behind in the
// other. The transfer is deleted here, so callers copy whatever they still need, such as the id,
// beforehand.
void Z_Session::FreeTransfer(TransferList& list, Z_SessionTransfer* t) {
  list.erase(std::remove(list.begin(), list.end(), t), list.end());
  // A file still being received goes with its temporary name; a source file
  // is only closed.
  if (t->file.IsOpen()) {
    if (t->kind == Z_SessionTransfer::kIncoming) {
      t->file.Discard();
    } else {
      t->file.Close();
    }
  }
  t->kind = Z_SessionTransfer::kCleared;
  delete t;
}

void Z_Session::EndTransfer(TransferList& list, Z_SessionTransfer* t, uint32_t reason, bool send) {
  const uint32_t id = t->id;
  // The message needs the transfer's connection, so it goes out before the transfer is freed.
  // Callers pass false when the other side has already ended it.
  if (send) Send(t->connection, BuildPair(33, id, reason));
  FreeTransfer(list, t);
  Post(22, int32_t(id));
}

// Neither tells the peers nor posts events. Each FreeTransfer removes the last entry, which is
// what ends the loop.
void Z_Session::FreeAllTransfers() {
  for (TransferList* l : {&pendingTransfers_, &outgoingTransfers_, &incomingTransfers_})
    while (!l->empty()) FreeTransfer(*l, l->back());
  chunkBuffer_.clear();
  chunkBuffer_.shrink_to_fit();
}

// A transfer lives while its player is connected and neither leaving nor
// gone. An admitted player waiting for its first turn (state 2) is included:
// it is the joiner in the lobby that the files are sent to, and SendFile
// offers to it.
bool Z_Session::PlayerCarriesFiles(int32_t id) const {
  // The id is checked before it is used as an index, so any value may be passed in.
  if (!ValidId(id)) return false;
  const int32_t s = players_[id].state;
  return s >= Z_SessionPlayer::kConnecting && s <= Z_SessionPlayer::kActive;
}

// ---------------------------------------------------------------- operations

bool Z_Session::SendFile(int32_t playerId, const Z_String& path, uint32_t userValue) {
  Lock guard(lock_);
  if (!players_ || !ValidId(playerId) || playerId == localId_ || localId_ < 0) return false;
  const Z_SessionPlayer& p = players_[playerId];
  if ((p.state != Z_SessionPlayer::kAdmitted && p.state != Z_SessionPlayer::kActive) || !p.HasConnection()) return false;
  const Z_String name = FileNameOf(path);
  // Only the bare name travels to the other player, never the local folder.
  if (!IsBareFileName(name)) return false;
  auto* t = new Z_SessionTransfer();
  t->path = path;
  uint64_t size = 0;
  // Opening the file before the offer makes a missing file fail at once. It then stays open until
  // the transfer ends.
  if (!t->file.Open(path) || !t->file.GetSize(size)) {
    delete t;
    return false;
  }
  const uint32_t remote = p.connection, local = players_[localId_].connection;
  // Connection numbers and a running serial are packed into decimal places: remote 12, local 3 and
  // serial 5 give 1200 + 300000 + 5 = 301205.
  t->id = (remote % 1000) * 100 + (local % 1000) * 100000 + transferSerial_++;
  t->playerId = playerId;
  t->connection = p.connection;
  t->size = size;
  t->userValue = userValue;
  // The largest chunk is held to the payload limit but never below minChunk: a limit of 1200 gives
  // 1200, a limit of 0 gives 10.
  t->maxChunk = std::min(t->maxChunk, std::max(maxPayload_, t->minChunk));
  t->kind = Z_SessionTransfer::kOffered;
  const std::vector<uint8_t> offer = BuildFileOffer(t->id, size, 0, userValue, name.GetNarrow());
  // A name too long for one message cannot be offered.
  if (!pumper_->SendBuffer(uint32_t(offer.size()), offer.data(), t->connection, true)) {
    delete t;
    return false;
  }
  // Listed only once the offer is on its way, so the failure paths above can delete the transfer
  // without touching a list.
  pendingTransfers_.push_back(t);
  return true;
}

// The game should first replace the path, reached through GetFile, with the full path to write. If
// the file cannot be created the offer stays pending, so the call can be repeated with another
// path.
bool Z_Session::AcceptFile(uint32_t id) {
  Lock guard(lock_);
  TransferList* list = nullptr;
  Z_SessionTransfer* t = FindById(id, &list);
  if (!t || list != &pendingTransfers_ || t->kind != Z_SessionTransfer::kOfferedToUs) return false;
  if (!t->file.Create(t->path)) return false;
  // Kind and list change together: FreeTransfer discards an unfinished file by its kind, while
  // chunks are accepted by list. The acceptance goes out only after the file exists, because
  // chunks follow it.
  t->kind = Z_SessionTransfer::kIncoming;
  Send(t->connection, BuildWord(30, id));
  pendingTransfers_.erase(std::remove(pendingTransfers_.begin(), pendingTransfers_.end(), t), pendingTransfers_.end());
  incomingTransfers_.push_back(t);
  return true;
}

bool Z_Session::RefuseFile(uint32_t id, uint32_t reason) {
  Lock guard(lock_);
  TransferList* list = nullptr;
  Z_SessionTransfer* t = FindById(id, &list);
  if (!t || list != &pendingTransfers_ || t->kind != Z_SessionTransfer::kOfferedToUs) return false;
  // No event is posted on this side; the sender posts 19 when this message arrives.
  Send(t->connection, BuildPair(31, id, reason));
  FreeTransfer(pendingTransfers_, t);
  return true;
}

bool Z_Session::AbortFile(uint32_t id, uint32_t reason) {
  Lock guard(lock_);
  TransferList* list = nullptr;
  Z_SessionTransfer* t = FindById(id, &list);
  // Works on either side and at any stage, including an offer that nobody has answered yet.
  if (!t) return false;
  EndTransfer(*list, t, reason, true);
  return true;
}

// The session keeps ownership and the lock is released on return, so the pointer is good only
// until the transfer ends.
Z_SessionTransfer* Z_Session::GetFile(uint32_t id) {
  Lock guard(lock_);
  return FindById(id, nullptr);
}

namespace {
void EnumList(const std::vector<Z_SessionTransfer*>& list, Z_Session::TransferCallback callback, void* user) {
  if (!callback) return;
  // A copy: the callback may end transfers.
  const std::vector<Z_SessionTransfer*> copy = list;
  // The live list is checked again before each call. If the callback for one transfer ends
  // another, the copy still holds the deleted pointer, and this test skips it.
  for (Z_SessionTransfer* t : copy)
    if (std::find(list.begin(), list.end(), t) != list.end()) callback(t, user);
}
}  // namespace

void Z_Session::EnumOutgoingFiles(TransferCallback callback, void* user) {
  Lock guard(lock_);
  EnumList(outgoingTransfers_, callback, user);
}
void Z_Session::EnumIncomingFiles(TransferCallback callback, void* user) {
  Lock guard(lock_);
  EnumList(incomingTransfers_, callback, user);
}
void Z_Session::EnumPendingFiles(TransferCallback callback, void* user) {
  Lock guard(lock_);
  EnumList(pendingTransfers_, callback, user);
}

// ---------------------------------------------------------------- sending step

bool Z_Session::SendChunk(Z_SessionTransfer& t) {
  const uint64_t left = t.size - t.done;
  // The last chunk is cut to what remains: with a chunk of 120 and 50 bytes left, 50 are sent.
  const uint32_t n = uint32_t(std::min<uint64_t>(t.chunk, left));
  // All transfers share this buffer and it only grows here, so n and not its size tells how much
  // is valid.
  if (chunkBuffer_.size() < n) chunkBuffer_.assign(n, 0);
  // A chunk the source cannot give ends the transfer rather than sending
  // whatever the shared buffer held.
  if (!t.file.Read(chunkBuffer_.data(), n, 1)) return false;
  // Header and data go out as two segments of one message, which saves copying the data behind the
  // header. The receiver finds the data at byte 5.
  uint8_t header[5] = {32};
  PutLe32(header + 1, t.id);
  Z_SendSegment head{5, header, nullptr};
  Z_SendSegment body{n, chunkBuffer_.data(), nullptr};
  Z_SendList list;
  list.Append(head);
  list.Append(body);
  if (!pumper_->Send(true, list, t.connection)) return false;
  t.done += n;
  ++t.chunksSent;
  // This records the planned size, not n, because TransferStep compares it with the current plan
  // to see whether that size has been tried.
  t.lastChunk = t.chunk;
  return true;
}

void Z_Session::TransferStep(uint32_t now) {
  // A copy is walked because ending or finishing a transfer erases it from the member list.
  const TransferList outgoing = outgoingTransfers_;
  for (Z_SessionTransfer* t : outgoing) {
    // The signed difference keeps working when the clock wraps: due at 1000 and now 990 gives -10,
    // not yet due.
    if (int32_t(now - t->nextSendTime) < 0) continue;
    // A connection may have passed to another player since the offer, so its owner is compared as
    // well as the player's state.
    if (PlayerOf(t->connection) != t->playerId || !PlayerCarriesFiles(t->playerId)) {
      EndTransfer(outgoingTransfers_, t, 1, true);
      continue;
    }
    // A player outside states 2 and 4 has no latency estimate: it counts as 0.
    const int32_t ping = GetPlayerPing(t->playerId);
    const uint32_t latency = ping < 0 ? 0 : uint32_t(ping);
    // Lateness, up to half the latency, is taken off the next delay. Due at 1000 with latency 80
    // and sent at 1030, the next chunk is due at 1030 + 80 - 30 = 1080; sent at 1100, it is due at
    // 1140.
    const uint32_t wait = std::min(now - t->nextSendTime, latency / 2);
    const int32_t queued = pumper_->GetQueueLength(t->connection);
    if (queued > int32_t(kBusyQueue)) {
      // Halves once per sent chunk: 200 becomes 100, and since that is below lastChunk, further
      // busy pumps leave it alone. The due time stays put, so the queue is looked at again on the
      // next pump.
      if (t->chunk >= t->lastChunk && t->chunk > t->minChunk) t->chunk = std::max(t->minChunk, t->lastChunk / 2);
      continue;
    }
    // Grows only when the queue is empty and the current size has already been sent once, for
    // example from 100 to 120. After a halving, one chunk therefore goes out at the smaller size
    // first.
    if (queued == 0 && t->chunk == t->lastChunk && t->chunk < t->maxChunk)
      t->chunk = std::min(t->chunk + t->chunkStep, t->maxChunk);
    if (!SendChunk(*t)) {
      EndTransfer(outgoingTransfers_, t, 1, true);
      continue;
    }
    t->UpdateProgress();
    // The sender is done when the last chunk is handed to the connection; event 21 does not show
    // that the receiver has stored it.
    if (t->done == t->size) {
      const uint32_t id = t->id;
      FreeTransfer(outgoingTransfers_, t);
      Post(21, int32_t(id));
      continue;
    }
    t->nextSendTime = now + latency - wait;
  }
  // Received data is written in HandleFileMessage; this loop only ends transfers whose player is
  // gone and refreshes progress.
  const TransferList incoming = incomingTransfers_;
  for (Z_SessionTransfer* t : incoming) {
    if (PlayerOf(t->connection) != t->playerId || !PlayerCarriesFiles(t->playerId)) {
      EndTransfer(incomingTransfers_, t, 1, true);
      continue;
    }
    t->UpdateProgress();
  }
}

// ---------------------------------------------------------------- receiving

void Z_Session::HandleFileMessage(uint8_t kind, const std::vector<uint8_t>& bytes, int32_t from, uint32_t connection) {
  const uint32_t length = uint32_t(bytes.size());
  if (from < 0 || from == localId_) return;
  // The message must hold at least its kind byte, or this length would wrap.
  Z_ByteReader in(bytes.data() + 1, length - 1);
  uint32_t id = 0;
  if (!in.ReadU32(id)) return;
  TransferList* list = nullptr;
  Z_SessionTransfer* t = FindTransfer(id, connection, &list);
  switch (kind) {
    case 29: {  // offer
      // A repeated offer with an id already in use on this connection is ignored, so the first one
      // keeps its state.
      if (length <= 20 || t) return;
      uint32_t low = 0, high = 0, offset = 0, userValue = 0;
      in.ReadU32(low);
      in.ReadU32(high);
      in.ReadU32(offset);
      in.ReadU32(userValue);
      // The name is the peer's: it must end inside the message, fit a path
      // and name no folder. The receiving game chooses where it goes.
      const char* name = reinterpret_cast<const char*>(bytes.data() + 21);
      // The search is limited to the bytes after the header. A message of exactly 21 bytes has no
      // name, finds no zero and is dropped.
      const void* end = std::memchr(name, 0, length - 21);
      if (!end) return;
      const size_t nameLength = static_cast<const char*>(end) - name;
      if (nameLength > kMaxFileName) return;
      Z_String text;
      text = name;
      if (!IsBareFileName(text)) return;
      auto* offer = new Z_SessionTransfer();
      offer->path = text;
      offer->id = id;
      offer->playerId = from;
      offer->connection = connection;
      // The shift binds tighter than the or: high 1 and low 0 give 4294967296.
      offer->size = uint64_t(high) << 32 | low;
      offer->offset = offset;
      offer->userValue = userValue;
      offer->kind = Z_SessionTransfer::kOfferedToUs;
      // The offer waits here, owned by the session, until the game calls AcceptFile or RefuseFile
      // with the id posted below.
      pendingTransfers_.push_back(offer);
      Post(17, int32_t(id));
      return;
    }
    case 30:  // accepted
      // The kind test makes sure only an offer made by this side can be accepted, not one the peer
      // made itself.
      if (length != 5 || !t || list != &pendingTransfers_ || t->kind != Z_SessionTransfer::kOffered) return;
      pendingTransfers_.erase(std::remove(pendingTransfers_.begin(), pendingTransfers_.end(), t),
                              pendingTransfers_.end());
      // Makes the first chunk due at the next step. Left at 0, it would look like a future time to
      // the signed test once the clock passed 2^31.
      t->nextSendTime = NetClock::Now();
      // The kind stays kOffered while sending, so FreeTransfer closes the source file instead of
      // discarding it.
      outgoingTransfers_.push_back(t);
      Post(18, int32_t(id));
      return;
    case 31:  // refused
      if (length != 9 || !t || list != &pendingTransfers_ || t->kind != Z_SessionTransfer::kOffered) return;
      FreeTransfer(pendingTransfers_, t);
      Post(19, int32_t(id));
      return;
    case 32: {  // a chunk
      if (length <= 4 || !t || list != &incomingTransfers_ || t->playerId != from) return;
      const uint32_t n = length - 5;
      // More than was offered: the sender is wrong, and the file would grow
      // without end.
      if (n > t->size - t->done) {
        EndTransfer(incomingTransfers_, t, 1, true);
        return;
      }
      if (n && !t->file.Write(bytes.data() + 5, n, 1)) return;
      t->done += n;
      t->UpdateProgress();
      if (t->done != t->size) return;
      // Closing must come before FreeTransfer, which discards an incoming file that is still open.
      // If it fails, the transfer counts as aborted, and event 20 is not posted.
      if (!t->file.Close()) {
        EndTransfer(incomingTransfers_, t, 1, true);
        return;
      }
      FreeTransfer(incomingTransfers_, t);
      Post(20, int32_t(id));
      return;
    }
    case 33:  // aborted by the other side
      if (length != 9 || !t) return;
      // Nothing is sent back, so two sides cannot keep answering each other's aborts.
      EndTransfer(*list, t, 0, false);
      return;
    default:
      return;
  }
}

/*
 * Receives files offered by a connected peer into private temporary files and checks them against
 * the MD5 sent when a file ends. PresenceTransferMessage normalises the key, lets Offer create or
 * refuse a transfer, and passes later messages to Handle, which works on the entry at next.
 * Advance moves that index and ends the transfer after the last entry. Progress goes out through
 * Event as queued calls. Transfers live in the connection's list, and those that are over stay
 * there until RemoveOver takes them out.
 */
#include "online/PresenceTransfers.h"

#include <cstdio>
#include <unordered_map>

#include "online/PresenceConnection.h"
#include "online/PresencePeer.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFiles.h"
#include "platform/UdpSocket.h"

namespace presence_transfers {

using Pairs = std::unordered_map<std::string, std::string>;

// The "\key\value" pairs of a message's data (the first of a key counts).
Pairs ReadPairs(const std::string& data) {
  // With "\file\0\reason\1", p starts at the first backslash, keyEnd is the one before 0 and
  // valueEnd the one before "reason", where the next round begins. A key with no backslash after
  // it is dropped; an empty value is kept.
  Pairs out;
  size_t p = data.find('\\');
  while (p != std::string::npos && p < data.size()) {
    const size_t keyEnd = data.find('\\', p + 1);
    if (keyEnd == std::string::npos) break;
    size_t valueEnd = data.find('\\', keyEnd + 1);
    if (valueEnd == std::string::npos) valueEnd = data.size();
    out.emplace(data.substr(p + 1, keyEnd - p - 1), data.substr(keyEnd + 1, valueEnd - keyEnd - 1));
    p = valueEnd;
  }
  return out;
}

// Leaves out untouched when the key is missing, so callers can preset a default and ignore the
// result, as Offer does for "msg".
bool Get(const Pairs& pairs, const std::string& key, std::string& out) {
  const auto it = pairs.find(key);
  if (it == pairs.end()) return false;
  out = it->second;
  return true;
}

// Decimals of at most 19 digits (an optional '-'), within [low, high].
bool ParseRange(const std::string& text, int64_t low, int64_t high, int64_t& out) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  // Eighteen digits stay below 10^18, which int64_t holds, so the multiplication below cannot
  // overflow. An empty text or a lone "-" is refused here as well.
  if (i == text.size() || text.size() - i > 18) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  out = v;
  return true;
}

// A missing key and a malformed or out-of-range value both give false, and out keeps its old
// value.
bool GetNumber(const Pairs& pairs, const std::string& key, int64_t low, int64_t high, int64_t& out) {
  std::string text;
  return Get(pairs, key, text) && ParseRange(text, low, high, out);
}

// "%d %u %u" read back into its canonical form; false when it is not one.
bool NormaliseKey(const std::string& key, std::string& out) {
  // The first number is signed and the other two are unsigned 32-bit. "007 5 6" becomes "7 5 6",
  // so different spellings of one key compare equal as strings. The third part runs to the end of
  // the text, so a fourth number leaves a space in it and ParseRange refuses it.
  int64_t parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? key.find(' ', start) : key.size();
    if (end == std::string::npos) return false;
    if (!ParseRange(key.substr(start, end - start), i == 0 ? INT32_MIN : 0, i == 0 ? INT32_MAX : UINT32_MAX,
                    parts[i]))
      return false;
    start = end + 1;
  }
  out = std::to_string(parts[0]) + " " + std::to_string(parts[1]) + " " + std::to_string(parts[2]);
  return true;
}

// Queues a call for the transfer callback, or does nothing when none is set. The call carries the
// transfer's number and not a pointer to it, so the record may be erased while the call is still
// waiting. A file of -1 means the event concerns the whole transfer.
void Event(PresenceConnection* c, const PresenceTransfer& t, int32_t event, int32_t file, int64_t number,
           const std::string& text = std::string()) {
  const PresenceConnection::Slot& s = c->callbacks[kPresenceTransferSlot];
  if (!s.function) return;
  PresenceQueuedCall call;
  call.function = s.function;
  call.parameter = s.parameter;
  call.kind = kPresenceArgTransfer;
  call.transfer = {t.number, event, file, number, nullptr};
  call.text = text;
  presence_detail::QueueCall(c, std::move(call));
}

// Closes the entry's temporary file and, unless it was verified, deletes it.
void Discard(PresenceTransferFile& f) {
  // The handle is closed before its path is removed. Resetting both fields marks the entry as
  // having no file, which the begin, data and end messages test through file < 0.
  platform::ClosePrivateFile(f.file);
  f.file = -1;
  if (!f.path.empty()) platform::RemoveFile(f.path);
  f.path.clear();
}

// Verified files are left on disk; only entries that are not done lose their temporary file.
void DiscardAll(PresenceTransfer& t) {
  for (PresenceTransferFile& f : t.files)
    if (!f.done) Discard(f);
}

// Moves past the current file, reporting entries the other side marked
// beforehand; after the last the transfer is finished.
void Advance(PresenceConnection* c, PresenceTransfer& t) {
  // If entry 0 has just ended and the other side has already skipped 1 and 2, next goes to 1, both
  // are reported in order, and next stops at 3.
  ++t.next;
  while (t.next < t.files.size() && (t.files[t.next].skip || t.files[t.next].failed)) {
    const PresenceTransferFile& f = t.files[t.next];
    if (f.skip)
      Event(c, t, kPresenceTransferFileSkipped, int32_t(t.next), 0);
    else
      Event(c, t, kPresenceTransferFileFailed, int32_t(t.next), f.error);
    ++t.next;
  }
  // The state test makes sure that a transfer finishes once and only from receiving. Finished
  // means that no entry is left to wait for, even if some of them failed or were skipped.
  if (t.next >= t.files.size() && t.state == kTransferReceiving) {
    t.state = kTransferDone;
    Event(c, t, kPresenceTransferFinished, -1, 0);
  }
}

// Tells the peer not to send this entry and then moves on. The index goes into the message before
// Advance changes next.
void SendSkip(PresenceConnection* c, PresenceTransfer& t, size_t index) {
  if (t.peer)
    PresencePeerSendTransfer(c, *t.peer, kPresenceTransferSkip, t.key,
                             "\\file\\" + std::to_string(index) + "\\reason\\1");
  Advance(c, t);
}

// Gives up on the current entry from this side: the partial file goes, the failure is reported,
// and the peer is told through SendSkip. That call also advances, so next names another entry on
// return and the caller must not advance again.
void FailFile(PresenceConnection* c, PresenceTransfer& t, int32_t error) {
  PresenceTransferFile& f = t.files[t.next];
  f.failed = true;
  f.error = error;
  Discard(f);
  Event(c, t, kPresenceTransferFileFailed, int32_t(t.next), error);
  SendSkip(c, t, t.next);
}

// The folder is made on first need and then shared by all transfers of the connection.
bool EnsureFolder(PresenceConnection* c) {
  if (!c->transferFolder.empty()) return true;
  return platform::MakePrivateTempFolder("vorns-transfers-", c->transferFolder);
}

bool OpenFile(PresenceConnection* c, PresenceTransfer& t, PresenceTransferFile& f) {
  if (!EnsureFolder(c)) return false;
  t.folder = c->transferFolder;
  // Each attempt draws a new random number, so a name that cannot be created is not tried again
  // unchanged. The peer's offered name plays no part in the path.
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint32_t random = 0;
    if (!platform::SystemRandomBytes(&random, sizeof random)) return false;
    char name[64];
    // The mask clears the top bit so that %d never prints a minus sign for the random part.
    std::snprintf(name, sizeof name, "gpt_%d_%d_%d.gpt", t.number, int32_t(t.next), int32_t(random & 0x7FFFFFFF));
    const std::string path = t.folder + name;
    f.file = platform::CreatePrivateFile(path);
    if (f.file >= 0) {
      f.path = path;
      return true;
    }
  }
  return false;
}

void Refuse(PresenceConnection* c, PresencePeer& peer, const std::string& key) {
  PresencePeerSendTransfer(c, peer, kPresenceTransferReply, key, "\\version\\1\\result\\2");
}

// Only receiving transfers count, so ones that are over but not yet removed do not use up the
// peer's limit.
size_t OpenOnPeer(PresenceConnection* c, const PresencePeer* peer) {
  size_t n = 0;
  for (auto& t : c->transfers)
    if (t->peer == peer && t->state == kTransferReceiving) ++n;
  return n;
}

// Checks the whole offer before a transfer exists: a callback must be set, the key and counts
// valid, and every entry well formed. One bad entry refuses the entire offer, and no event is
// queued for it.
void Offer(PresenceConnection* c, PresencePeer& peer, const std::string& key, bool keyValid, const std::string& data) {
  const bool listening = c->callbacks[kPresenceTransferSlot].function != nullptr;
  const Pairs pairs = ReadPairs(data);
  int64_t version = 0, count = 0;
  bool ok = listening && keyValid && GetNumber(pairs, "version", 1, INT32_MAX, version) &&
            GetNumber(pairs, "num", 1, kPresenceMaxTransferFiles, count) &&
            OpenOnPeer(c, &peer) < kPresenceMaxOpenTransfersPerPeer;
  // Later messages are matched by peer and key alone, so a second transfer with the same pair
  // could never be reached.
  for (auto& t : c->transfers)
    if (ok && t->peer == &peer && t->key == key) ok = false;
  std::vector<PresenceTransferFile> files;
  // The count is already within kPresenceMaxTransferFiles here, which bounds what the peer can
  // make this allocate.
  if (ok) files.resize(size_t(count));
  int64_t total = 0;
  for (int64_t i = 0; ok && i < count; ++i) {
    const std::string n = std::to_string(i);
    std::string offered;
    int64_t size = 0, mtime = 0;
    PresenceTransferFile& f = files[size_t(i)];
    ok = Get(pairs, "name" + n, offered) && PresenceTransferNameValid(offered, f.name) &&
         GetNumber(pairs, "size" + n, 0, INT64_MAX / 2, size) && GetNumber(pairs, "mtime" + n, 0, UINT32_MAX, mtime);
    if (!ok) break;
    // A trailing "/" marks a directory entry. The name check has refused empty names, so back() is
    // valid.
    f.directory = f.name.back() == '/';
    f.size = size;
    f.mtime = uint32_t(mtime);
    // The sum stops at INT64_MAX. A size may have 18 digits, so ten entries of 999999999999999999
    // would already pass the limit of about 9.22 * 10^18.
    total = total > INT64_MAX - size ? INT64_MAX : total + size;
  }
  if (!ok) {
    Refuse(c, peer, key);
    return;
  }
  auto t = std::make_unique<PresenceTransfer>();
  t->number = c->nextTransfer;
  // Wraps to 0 by hand, because adding one to INT32_MAX would be signed overflow.
  c->nextTransfer = c->nextTransfer == INT32_MAX ? 0 : c->nextTransfer + 1;
  t->key = key;
  t->profileId = peer.profileId;
  t->peer = &peer;
  t->files = std::move(files);
  t->total = total;
  std::string message;
  Get(pairs, "msg", message);
  if (message.size() > 1024) message.resize(1024);
  Event(c, *t, kPresenceTransferOffered, -1, count, message);
  c->transfers.push_back(std::move(t));
}

// False: the message is rejected.
bool Handle(PresenceConnection* c, PresenceTransfer& t, int32_t type, const std::string& data) {
  // A transfer that is over may still be in the list, so late messages for it are ignored without
  // being rejected.
  if (t.state != kTransferReceiving) return true;
  // File data is raw bytes that may hold backslashes, so it is never read as pairs and its index
  // is not looked up.
  const bool pairsNeeded = type != kPresenceTransferFileData;
  const Pairs pairs = pairsNeeded ? ReadPairs(data) : Pairs();
  int64_t index = -1;
  const bool hasIndex = pairsNeeded && GetNumber(pairs, "file", 0, INT32_MAX, index);
  switch (type) {
    case kPresenceTransferFileBegin: {
      if (!hasIndex || size_t(index) != t.next || t.next >= t.files.size()) return false;
      PresenceTransferFile& f = t.files[t.next];
      // A directory has no content to begin, and an open file means that this entry has already
      // begun.
      if (f.directory || f.file >= 0) return false;
      // The begin message may correct the offered size and time. A missing value keeps the offered
      // one; a malformed one rejects the message.
      int64_t size = f.size, mtime = f.mtime;
      std::string text;
      if (Get(pairs, "size", text) && !ParseRange(text, 0, INT64_MAX / 2, size)) return false;
      if (Get(pairs, "mtime", text) && !ParseRange(text, 0, UINT32_MAX, mtime)) return false;
      // Keeps the total in step with the corrected size: 100 offered and 120 now adds 20.
      t.total += size - f.size;
      f.size = size;
      f.mtime = uint32_t(mtime);
      f.md5.Reset();
      f.received = 0;
      Event(c, t, kPresenceTransferFileBegins, int32_t(t.next), f.size);
      if (!OpenFile(c, t, f)) FailFile(c, t, kPresenceFileNotWritten);
      return true;
    }
    case kPresenceTransferFileData: {
      // Data that arrives after this side skipped the file has nowhere to go.
      if (t.next >= t.files.size()) return true;
      PresenceTransferFile& f = t.files[t.next];
      if (f.directory || f.file < 0) return true;
      // More data than announced fails the file: with size 10 and 8 bytes received, a block of 3
      // exceeds the 2 that remain. This comes before the write, so the file never grows past its
      // size.
      if (int64_t(data.size()) > f.size - f.received ||
          !platform::WritePrivateFile(f.file, data.data(), data.size())) {
        FailFile(c, t, kPresenceFileNotWritten);
        return true;
      }
      f.md5.Update(data.data(), data.size());
      f.received += int64_t(data.size());
      t.received += int64_t(data.size());
      Event(c, t, kPresenceTransferProgress, int32_t(t.next), f.received);
      return true;
    }
    case kPresenceTransferFileEnd: {
      if (!hasIndex) return false;
      if (size_t(index) > t.next) return true;
      if (size_t(index) < t.next || t.next >= t.files.size()) return false;
      PresenceTransferFile& f = t.files[t.next];
      if (f.directory) {
        f.done = true;
        Event(c, t, kPresenceTransferDirectoryDone, int32_t(t.next), 0);
      } else {
        if (f.file < 0) return false;
        // Without an "md5" value this stays empty and cannot match the 32 digits of the digest, so
        // the file fails.
        std::string expected;
        Get(pairs, "md5", expected);
        char digest[33];
        f.md5.FinalHex(digest);
        platform::ClosePrivateFile(f.file);
        f.file = -1;
        // A verified entry keeps its path, and done protects the file from DiscardAll.
        if (expected == digest) {
          f.done = true;
          Event(c, t, kPresenceTransferFileVerified, int32_t(t.next), f.received);
        } else {
          f.failed = true;
          f.error = kPresenceFileMd5Mismatch;
          Discard(f);
          Event(c, t, kPresenceTransferFileFailed, int32_t(t.next), f.error);
        }
      }
      Advance(c, t);
      return true;
    }
    case kPresenceTransferSkip: {
      int64_t reason = 0;
      if (!hasIndex || !GetNumber(pairs, "reason", INT32_MIN, INT32_MAX, reason)) return false;
      if (size_t(index) < t.next || size_t(index) >= t.files.size()) return false;
      PresenceTransferFile& f = t.files[size_t(index)];
      // An entry still ahead is only marked here. With next at 1, a skip of entry 3 for reason 1
      // sets failed and kPresenceFileNotWritten, and Advance reports it on reaching 3, which keeps
      // events in file order.
      if (size_t(index) > t.next) {
        f.skip = reason == 2;
        f.failed = reason != 2;
        f.error = reason == 0 ? kPresenceFileSkippedByOther : kPresenceFileNotWritten;
        return true;
      }
      // The entry is the current one, so any partly written file must go before moving on.
      Discard(f);
      if (reason == 2) {
        Event(c, t, kPresenceTransferFileSkipped, int32_t(t.next), 0);
      } else {
        f.failed = true;
        f.error = reason == 0 ? kPresenceFileSkippedByOther : kPresenceFileNotWritten;
        Event(c, t, kPresenceTransferFileFailed, int32_t(t.next), f.error);
      }
      Advance(c, t);
      return true;
    }
    case kPresenceTransferRate: {
      int64_t rate = 0;
      if (!GetNumber(pairs, "rate", INT32_MIN, INT32_MAX, rate)) return false;
      t.rate = int32_t(rate);
      Event(c, t, kPresenceTransferRateEvent, -1, rate);
      return true;
    }
    case kPresenceTransferCancel:
      // Files verified before the cancel stay on disk.
      DiscardAll(t);
      t.state = kTransferCancelled;
      Event(c, t, kPresenceTransferCancelled, -1, 0);
      return true;
    default:  // a reply (only for an offering side), a keep-alive
      return true;
  }
}

// The peer pointer is cleared even for a transfer that is already over, so no record keeps
// pointing at a closed peer. Only a receiving one becomes lost and reports it.
void Lose(PresenceConnection* c, PresenceTransfer& t) {
  DiscardAll(t);
  t.peer = nullptr;
  if (t.state != kTransferReceiving) return;
  t.state = kTransferLost;
  Event(c, t, kPresenceTransferLost, -1, 0);
}

void RemoveOver(PresenceConnection* c) {
  // Running backwards means that an erase shifts only elements already visited.
  for (size_t i = c->transfers.size(); i-- > 0;)
    if (c->transfers[i]->state != kTransferReceiving) c->transfers.erase(c->transfers.begin() + ptrdiff_t(i));
}

}  // namespace presence_transfers

bool PresenceTransferNameValid(const std::string& offered, std::string& name) {
  // The converted name is written even when the check then fails, so callers must go by the
  // result.
  name = offered;
  for (char& ch : name)
    if (ch == '\\') ch = '/';
  if (name.empty() || name.size() > kPresenceMaxTransferName) return false;
  // Looking for "./" also catches "../" and components that end in a dot, such as "a./b"; the
  // back() test covers a dot at the very end.
  if (name.find("//") != std::string::npos || name.find("./") != std::string::npos || name.back() == '.' ||
      name.front() == '/')
    return false;
  // Bytes are taken as unsigned, so those of 128 and above pass instead of counting as control
  // characters.
  for (unsigned char ch : name)
    if (ch < 32 || ch == 127 || ch == ':' || ch == '*' || ch == '?' || ch == '"' || ch == '<' || ch == '>' ||
        ch == '|')
      return false;
  // Every component is a real name: none empty (but after a directory's
  // final "/"), "." or "..".
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

void PresenceTransferMessage(PresenceConnection* c, PresencePeer& peer, int32_t type, const std::string& key,
                             bool hasKey, const std::string& data) {
  using namespace presence_transfers;
  // An offer with a bad key still goes on to Offer, which answers it with a refusal carrying the
  // key as received. Other messages with a bad or unknown key are dropped silently.
  std::string normal;
  const bool keyValid = hasKey && NormaliseKey(key, normal);
  if (type == kPresenceTransferOffer) {
    Offer(c, peer, keyValid ? normal : key, keyValid, data);
    return;
  }
  if (!keyValid) return;
  for (auto& t : c->transfers) {
    if (t->peer != &peer || t->key != normal) continue;
    // A rejected message does not end the transfer; the event carries the message type as its
    // number.
    if (!Handle(c, *t, type, data)) Event(c, *t, kPresenceTransferRejected, int32_t(t->next), type);
    return;
  }
}

void PresenceProcessTransfers(PresenceConnection* c) { presence_transfers::RemoveOver(c); }

void PresenceTransfersPeerClosed(PresenceConnection* c, PresencePeer* peer) {
  for (auto& t : c->transfers)
    if (t->peer == peer) presence_transfers::Lose(c, *t);
  presence_transfers::RemoveOver(c);
}

void PresenceTransfersConnectionLost(PresenceConnection* c) {
  for (auto& t : c->transfers) presence_transfers::Lose(c, *t);
  presence_transfers::RemoveOver(c);
}

void PresenceRemoveTransferFolder(PresenceConnection* c) {
  if (c->transferFolder.empty()) return;
  // Unfinished files are closed and deleted before the folder is removed. Clearing the name
  // afterwards lets EnsureFolder make a new folder later.
  for (auto& t : c->transfers) presence_transfers::DiscardAll(*t);
  platform::RemoveFolder(c->transferFolder);
  c->transferFolder.clear();
}

/*
 * Keeps channels, and the users inside each channel, in small sets of hashed buckets, plus a flat
 * list of names still being joined. Hash and SameName serve both levels and have to agree: names
 * that compare equal must land in the same bucket, or a lookup misses them. UserCount reads a
 * stored number, so code that changes the buckets must keep userCount_ in step.
 */
#include "online/ChatChannelTable.h"

#include <strings.h>

#include <cstring>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// A null name sums to 0. The cast to uint8_t keeps bytes above 127 from counting as negative. "Ab"
// gives 97 + 98 = 195, which is bucket 12 of 61 or bucket 6 of 7.
size_t ChatChannelTable::Hash(const char* name, size_t buckets) {
  size_t sum = 0;
  for (const char* p = name; p && *p; ++p) sum += uint8_t(Lower(*p));
  return sum % buckets;
}

bool ChatChannelTable::SameName(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

void ChatChannelTable::Wipe(std::string& text) {
  // The writes go through volatile so that they are not dropped as stores to text about to be
  // cleared.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

ChatChannel::~ChatChannel() { ChatChannelTable::Wipe(password); }

ChatUser* ChatChannel::FindUser(const char* nick) {
  for (ChatUser& u : users_[ChatChannelTable::Hash(nick, kUserBuckets)])
    if (ChatChannelTable::SameName(u.nick.c_str(), nick)) return &u;
  return nullptr;
}

bool ChatChannel::AddUser(const ChatUser& user) {
  // Replacing comes before the limit, so a full channel can still update a user it holds.
  if (ChatUser* old = FindUser(user.nick.c_str())) {
    *old = user;
    return true;
  }
  if (userCount_ >= kMaxUsers) return false;
  users_[ChatChannelTable::Hash(user.nick.c_str(), kUserBuckets)].push_back(user);
  ++userCount_;
  return true;
}

bool ChatChannel::RemoveUser(const char* nick) {
  std::vector<ChatUser>& bucket = users_[ChatChannelTable::Hash(nick, kUserBuckets)];
  for (size_t i = 0; i < bucket.size(); ++i)
    if (ChatChannelTable::SameName(bucket[i].nick.c_str(), nick)) {
      bucket.erase(bucket.begin() + ptrdiff_t(i));
      --userCount_;
      return true;
    }
  return false;
}

bool ChatChannel::RenameUser(const char* oldNick, const char* newNick) {
  ChatUser* found = FindUser(oldNick);
  if (!found) return false;
  // Works on a copy, because RemoveUser destroys the original. Removing first frees a slot, so
  // AddUser cannot fail on the limit.
  ChatUser moved = *found;
  moved.nick = newNick;
  RemoveUser(oldNick);
  return AddUser(moved);
}

void ChatChannel::ClearUsers() {
  for (std::vector<ChatUser>& bucket : users_) bucket.clear();
  userCount_ = 0;
}

ChatChannel* ChatChannelTable::Find(const char* name) {
  for (auto& c : channels_[Hash(name, kBuckets)])
    if (SameName(c->name.c_str(), name)) return c.get();
  return nullptr;
}

const ChatChannel* ChatChannelTable::Find(const char* name) const {
  return const_cast<ChatChannelTable*>(this)->Find(name);
}

ChatChannel* ChatChannelTable::Add(const char* name) {
  // This destroys the old record, so pointers to it from an earlier Find or Add go dead.
  Remove(name);
  auto channel = std::make_unique<ChatChannel>();
  channel->name = name;
  ChatChannel* added = channel.get();
  channels_[Hash(name, kBuckets)].push_back(std::move(channel));
  return added;
}

bool ChatChannelTable::Remove(const char* name) {
  auto& bucket = channels_[Hash(name, kBuckets)];
  for (size_t i = 0; i < bucket.size(); ++i)
    if (SameName(bucket[i]->name.c_str(), name)) {
      bucket.erase(bucket.begin() + ptrdiff_t(i));
      return true;
    }
  return false;
}

void ChatChannelTable::Clear() {
  for (auto& bucket : channels_) bucket.clear();
  joining_.clear();
}

size_t ChatChannelTable::Count() const {
  size_t n = 0;
  for (const auto& bucket : channels_) n += bucket.size();
  return n;
}

void ChatChannelTable::AddJoining(const char* name) {
  if (!IsJoining(name)) joining_.emplace_back(name);
}

bool ChatChannelTable::IsJoining(const char* name) const {
  for (const std::string& j : joining_)
    if (SameName(j.c_str(), name)) return true;
  return false;
}

bool ChatChannelTable::RemoveJoining(const char* name) {
  for (size_t i = 0; i < joining_.size(); ++i)
    if (SameName(joining_[i].c_str(), name)) {
      joining_.erase(joining_.begin() + ptrdiff_t(i));
      return true;
    }
  return false;
}

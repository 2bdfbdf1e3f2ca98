#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/ChatCallbacks.h"

// One user of a chat channel.
struct ChatUser {
  std::string nick;
  char user[24] = {};
  char address[64] = {};
  bool hasUserAndAddress = false;
  int32_t modes = 0;  // kChatVoice, kChatOperator
};

// A joined (or joining) channel: its callbacks, users, modes, topic and
// password. Users live in 61 buckets hashed by the sum of the nick's
// lower-case characters; ForEachUser walks them in bucket order, which is the
// order user lists are reported in.
struct ChatChannel {
  static constexpr size_t kUserBuckets = 61;
  // A server cannot make one channel hold more users than this.
  static constexpr size_t kMaxUsers = 4096;
  static constexpr size_t kMaxTopic = 127;

  std::string name;
  ChatChannelCallbacks callbacks;
  ChatChannelMode mode;
  bool modeKnown = false;
  std::string password;  // kept in memory only; wiped when the channel is forgotten
  bool joined = false;
  std::string topic;

  ~ChatChannel();
  ChatUser* FindUser(const char* nick);
  const ChatUser* FindUser(const char* nick) const { return const_cast<ChatChannel*>(this)->FindUser(nick); }
  // Adds the user, replacing one of the same nick; false at kMaxUsers.
  bool AddUser(const ChatUser& user);
  bool RemoveUser(const char* nick);
  // Gives the user the new nick, moving it to that nick's bucket and
  // replacing a user that already had it; false when the old nick is absent.
  bool RenameUser(const char* oldNick, const char* newNick);
  void ClearUsers();
  size_t UserCount() const { return userCount_; }
  template <typename F>
  void ForEachUser(F&& f) const {
    for (const std::vector<ChatUser>& bucket : users_)
      for (const ChatUser& u : bucket) f(u);
  }

 private:
  std::vector<ChatUser> users_[kUserBuckets];
  size_t userCount_ = 0;
};

// The client's channels (7 buckets, by the same hash) and the names of the
// channels whose JOIN was sent but has not come back.
class ChatChannelTable {
 public:
  static constexpr size_t kBuckets = 7;

  // The hash of both tables: the sum of the lower-case characters.
  static size_t Hash(const char* name, size_t buckets);
  static bool SameName(const char* a, const char* b);
  // Overwrites a text's bytes before it is let go.
  static void Wipe(std::string& text);

  ChatChannel* Find(const char* name);
  const ChatChannel* Find(const char* name) const;
  // A new record for the name (replacing one of the same name).
  ChatChannel* Add(const char* name);
  bool Remove(const char* name);
  void Clear();
  size_t Count() const;
  template <typename F>
  void ForEach(F&& f) {
    for (auto& bucket : channels_)
      for (auto& c : bucket) f(*c);
  }

  void AddJoining(const char* name);
  bool IsJoining(const char* name) const;
  bool RemoveJoining(const char* name);
  size_t JoiningCount() const { return joining_.size(); }

 private:
  std::vector<std::unique_ptr<ChatChannel>> channels_[kBuckets];
  std::vector<std::string> joining_;
};

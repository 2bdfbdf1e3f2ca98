#pragma once
#include <cstdint>

// The types the chat client hands its owner: message kinds, join results,
// channel modes and the callback tables. Texts are narrow and zero-ended; a
// text or list passed to a callback lives only for the call.
class ChatClient;

// The kind of a text message.
enum ChatMessageType : int32_t {
  kChatNormal = 0,
  kChatAction = 1,
  kChatNotice = 2,
  kChatUtm = 3,  // the service's game data messages, sent under their own words
  kChatAtm = 4,
};

enum ChatJoinResult : int32_t {
  kChatJoinSuccess = 0,
  kChatJoinNoSuchChannel = 1,  // 403
  kChatJoinFull = 2,           // 471
  kChatJoinInviteOnly = 3,     // 473
  kChatJoinBanned = 4,         // 474
  kChatJoinBadPassword = 5,    // 475
  kChatJoinTooManyChannels = 6,  // 405
  kChatJoinTimedOut = 7,
  kChatJoinBadMask = 8,  // 476
};

// A channel's mode settings.
struct ChatChannelMode {
  int32_t inviteOnly = 0;
  int32_t privateMode = 0;
  int32_t secret = 0;
  int32_t moderated = 0;
  int32_t noExternalMessages = 0;
  int32_t onlyOpsChangeTopic = 0;
  int32_t limit = 0;  // 0: none
};

// A user's mode bits in a channel.
constexpr int32_t kChatVoice = 1;
constexpr int32_t kChatOperator = 2;

// Why a user left a channel.
enum ChatPartWhy : int32_t { kChatLeft = 0, kChatQuit = 1, kChatKicked = 2, kChatKilled = 3 };

// Nick errors during login.
enum ChatNickError : int32_t { kChatNickInUse = 0, kChatNickInvalid = 1 };

struct ChatGlobalCallbacks {
  void (*rawLine)(ChatClient* client, const char* line, void* param) = nullptr;
  void (*disconnected)(ChatClient* client, const char* reason, void* param) = nullptr;
  void (*privateMessage)(ChatClient* client, const char* nick, const char* text, int32_t type, void* param) = nullptr;
  void (*invited)(ChatClient* client, const char* channel, const char* nick, void* param) = nullptr;
  void* param = nullptr;
};

struct ChatChannelCallbacks {
  void (*channelMessage)(ChatClient* client, const char* channel, const char* nick, const char* text, int32_t type,
                         void* param) = nullptr;
  void (*kicked)(ChatClient* client, const char* channel, const char* nick, const char* reason, void* param) = nullptr;
  void (*userJoined)(ChatClient* client, const char* channel, const char* nick, int32_t modes, void* param) = nullptr;
  // kicker is null unless the user was kicked.
  void (*userParted)(ChatClient* client, const char* channel, const char* nick, int32_t why, const char* reason,
                     const char* kicker, void* param) = nullptr;
  void (*userChangedNick)(ChatClient* client, const char* channel, const char* oldNick, const char* newNick,
                          void* param) = nullptr;
  void (*topicChanged)(ChatClient* client, const char* channel, const char* topic, void* param) = nullptr;
  void (*channelModeChanged)(ChatClient* client, const char* channel, const ChatChannelMode* mode,
                             void* param) = nullptr;
  void (*userModeChanged)(ChatClient* client, const char* channel, const char* nick, int32_t modes,
                          void* param) = nullptr;
  void (*userListUpdated)(ChatClient* client, const char* channel, void* param) = nullptr;
  void (*newUserList)(ChatClient* client, const char* channel, int32_t count, const char* const* nicks,
                      const int32_t* modes, void* param) = nullptr;
  // nick is null for a key of the channel itself.
  void (*broadcastKeyChanged)(ChatClient* client, const char* channel, const char* nick, const char* key,
                              const char* value, void* param) = nullptr;
  void* param = nullptr;
};

// Login.
using ChatConnectCallback = void (*)(ChatClient* client, int32_t success, void* param);
using ChatNickErrorCallback = void (*)(ChatClient* client, int32_t errorType, const char* nick, void* param);
// The address the server sees (network order) and a 128-byte user name to fill.
using ChatFillInUserCallback = void (*)(ChatClient* client, uint32_t ipAddress, char* userOut, void* param);

// Request results.
using ChatJoinCallback = void (*)(ChatClient* client, int32_t success, int32_t result, const char* channel,
                                  void* param);
using ChatUserListCallback = void (*)(ChatClient* client, int32_t success, const char* channel, int32_t count,
                                      const char* const* nicks, const int32_t* modes, void* param);
using ChatUserQueryCallback = void (*)(ChatClient* client, int32_t success, const char* nick, const char* user,
                                       const char* address, void* param);
// nick is null at the end of a channel-wide answer; values null there too.
using ChatUserKeysCallback = void (*)(ChatClient* client, int32_t success, const char* nick, int32_t count,
                                      const char* const* keys, const char* const* values, void* param);
using ChatChannelKeysCallback = void (*)(ChatClient* client, int32_t success, const char* channel, const char* nick,
                                         int32_t count, const char* const* keys, const char* const* values,
                                         void* param);

#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "online/PresenceProfiles.h"

// The presence client: one long-lived connection to the presence connection
// manager (login, keep-alives, profile requests) and short connections to the
// search manager for nick lookups. Messages are runs of "\key\value" pairs
// ended by "\final\". Every call runs on the main thread; results reach their
// callbacks inside PresenceProcess (or inside a blocking call).

enum PresenceResult : int32_t {
  kPresenceOk = 0,
  kPresenceOutOfMemory = 1,
  kPresenceBadParameter = 2,
  kPresenceNetworkError = 3,
  kPresenceServerError = 4,
};

enum PresenceState : int32_t {
  kPresenceNotConnected = 0,
  kPresenceConnecting = 1,  // TCP connect under way
  kPresenceConnected = 2,   // login under way
  kPresenceLoggedIn = 3,
  kPresenceClosed = 4,
};

// Callback slots of PresenceSetCallback.
enum PresenceSlot : int32_t {
  kPresenceErrorSlot = 0,
  kPresenceBuddyRequestSlot = 1,
  kPresenceBuddyStatusSlot = 2,
  kPresenceBuddyMessageSlot = 3,
  kPresenceGameInviteSlot = 4,
  kPresenceTransferSlot = 5,
  kPresenceSlotCount = 6,
};

// Argument kinds of queued callbacks.
enum PresenceArgKind : int32_t {
  kPresenceArgResult = 0,
  kPresenceArgError = 1,
  kPresenceArgBuddyMessage = 2,
  kPresenceArgNicks = 3,
  kPresenceArgBuddyStatus = 5,
  kPresenceArgBuddyRequest = 6,
  kPresenceArgTransfer = 7,
};

// Error codes the client sets itself (others come from the server unchanged).
enum PresenceErrorCode : int32_t {
  kPresenceErrorParse = 1,
  kPresenceErrorSocket = 5,
  kPresenceErrorClosed = 7,
  kPresenceErrorLoginRetry = 262,
  kPresenceErrorRefused = 263,
  kPresenceErrorNotAuthenticated = 264,
  kPresenceErrorProfile = 513,
  kPresenceErrorSearch = 3329,
};

struct PresenceConnection;

// What a callback receives; the argument lives only for the call.
struct PresenceConnectArg {  // kind 0 (connect)
  int32_t result;
  int32_t profileId;  // the logged-in profile; on failure only for server error 513
};
struct PresenceErrorArg {  // kind 1 (slot 0)
  int32_t result;
  int32_t errorCode;
  const char* errorText;
  bool fatal;
};
struct PresenceNicksArg {  // kind 3 (nick lookup)
  int32_t result;
  const char* email;
  int32_t count;
  const char* const* nicks;
};
struct PresenceBuddyMessageArg {  // kind 2 (slot 3) and kind 6 (slot 1, a buddy request)
  int32_t profileId;  // the sender
  uint32_t time;      // seconds since 1970
  const char* text;
};
struct PresenceBuddyStatusArg {  // kind 5 (slot 2)
  int32_t profileId;
  uint32_t time;
  int32_t buddyIndex;
};
struct PresenceGameInviteArg {  // kind 0 (slot 4)
  int32_t profileId;
  int32_t productId;
};
struct PresenceTransferArg {  // kind 7 (slot 5)
  int32_t transfer;   // the transfer's number
  int32_t event;      // kPresenceTransfer* (PresenceTransfers.h)
  int32_t fileIndex;
  int64_t number;     // file count, bytes, rate or file error, by event
  const char* text;
};
using PresenceCallback = void (*)(PresenceConnection* handle, const void* argument, void* parameter);

// One request in flight.
struct PresenceOperation {
  enum Type : int32_t { kConnect = 0, kGetInfo = 2, kSearch = 3 };
  enum SearchState : int32_t { kSearchConnecting = 1, kSearchSent = 4, kSearchFinished = 5 };
  int32_t type = kConnect;
  int32_t id = 0;
  int32_t state = 0;  // connect: 1 awaiting the server challenge, 2 awaiting the login reply
  int32_t result = -1;  // -1 while running; a result code once finished
  bool blocking = false;
  PresenceCallback callback = nullptr;
  void* parameter = nullptr;
  // Connect.
  std::string serverChallenge;  // up to 127 characters
  std::string clientChallenge;  // 32 characters
  std::string passwordHash;     // 32 lower-case hex digits
  int32_t firewall = 0;
  bool sentCachedIds = false;
  int32_t cachedProfileId = 0;
  int32_t errorProfileId = 0;  // "\pid\" of a 513 error
  bool awaitingRetry = false;
  // Get information.
  int32_t profileId = 0;
  // Search.
  int32_t socket = -1;
  std::string in, out;
  std::string email;     // up to 50, lower case
  std::string password;  // wiped once the request is composed
  bool busy = false, done = false;
  std::vector<std::string> nicks;
};

// A queued callback; it owns what its argument points into.
struct PresenceQueuedCall {
  PresenceCallback function = nullptr;
  void* parameter = nullptr;
  int32_t kind = kPresenceArgResult;
  int32_t operationId = 0;
  PresenceConnectArg connect{};
  PresenceErrorArg error{};
  PresenceNicksArg nicks{};
  PresenceBuddyMessageArg message{};
  PresenceBuddyStatusArg status{};
  PresenceGameInviteArg invite{};
  bool isInvite = false;  // kind 0 carrying an invitation rather than a result
  PresenceTransferArg transfer{};
  std::string text;
  std::vector<std::string> list;
  std::vector<const char*> listPointers;
};

struct PresencePeer;
struct PresenceTransfer;
struct PresenceBuddyStatus;

struct PresenceConnection {
  PresenceConnection();
  ~PresenceConnection();
  PresenceConnection(const PresenceConnection&) = delete;
  PresenceConnection& operator=(const PresenceConnection&) = delete;

  // Bounds on what a server makes the client hold or do in one pass.
  static constexpr size_t kBufferStep = 16384;
  static constexpr size_t kReadPerPass = 131072;
  static constexpr size_t kMaxPendingMessage = 1024 * 1024;
  static constexpr size_t kMaxNick = 30;
  static constexpr size_t kMaxEmail = 50;
  static constexpr size_t kMaxPassword = 30;
  static constexpr size_t kMaxErrorText = 255;

  std::string errorText;  // the last error's text (at most 255 characters)
  int32_t errorCode = 0;
  bool infoCache = true;
  int32_t firewall = 0;
  // The password stays while connected: the login retry and the check of
  // peers' signatures need it. Wiped at disconnect, reset and destruction.
  std::string nick, email, password;
  int32_t sessionKey = 0, userId = 0, profileId = 0;
  bool retry = false;
  struct Slot {
    PresenceCallback function = nullptr;
    void* parameter = nullptr;
  } callbacks[kPresenceSlotCount];
  int32_t socket = -1;  // to the connection manager
  int32_t state = kPresenceNotConnected;
  std::string input, output;
  size_t outputStart = 0;
  int32_t listenSocket = -1;
  uint16_t listenPort = 0;
  int32_t nextOperationId = 2;
  int32_t searchCount = 0;
  bool disconnectRequested = false;
  std::vector<std::unique_ptr<PresenceOperation>> operations;  // newest first
  PresenceProfileTable profiles;
  int32_t buddyIndexCounter = 0;
  std::deque<PresenceQueuedCall> queue;
  int32_t productId = 0;
  // Buddy traffic (PresenceBuddies.h, PresencePeer.h, PresenceTransfers.h).
  std::vector<std::unique_ptr<PresenceBuddyStatus>> statuses;
  std::vector<std::unique_ptr<PresencePeer>> peers;
  std::vector<std::unique_ptr<PresenceTransfer>> transfers;
  int32_t nextTransfer = 0;
  std::string transferFolder;  // the private folder, made at the first file ("" until then)
  // The result of the last finished operation a blocking call waits for.
  int32_t blockingId = 0;
  int32_t blockingResult = kPresenceOk;
};

PresenceResult PresenceInitialize(PresenceConnection** handle, int32_t productId);
// Logs out, writes "gp.info" when the info cache is on, frees everything and
// clears the handle.
void PresenceDestroy(PresenceConnection** handle);
PresenceResult PresenceSetCallback(PresenceConnection* handle, int32_t slot, PresenceCallback function,
                                   void* parameter);
PresenceResult PresenceConnect(PresenceConnection* handle, const char* nick, const char* email, const char* password,
                               int32_t firewall, bool blocking, PresenceCallback callback, void* parameter);
// Closes with a logout message when logged in.
void PresenceDisconnect(PresenceConnection* handle);
// One processing pass.
void PresenceProcess(PresenceConnection* handle);
// Back to the start values (sockets closed, state 0, operations removed).
void PresenceReset(PresenceConnection* handle);

// The value of key in a message (text before its "\final\"), matched only at
// key positions and cut to size - 1 characters; false when the key is absent.
bool PresenceReadValue(const char* message, size_t length, const char* key, char* out, size_t size);
bool PresenceHasKey(const std::string& message, const char* key);
std::string PresenceValue(const std::string& message, const char* key, size_t maxLength);
// A decimal i32 (an optional '-' and 1..10 digits, inside i32); false otherwise.
bool PresenceParseInt(const std::string& text, int32_t& out);

// Where the peer listening socket is bound (host order; 0 any address).
// Tests keep it on 127.0.0.1.
void PresenceSetListenAddress(uint32_t ip);

// Shared by the connection, search and profile code.
namespace presence_detail {
PresenceOperation* FindOperation(PresenceConnection* c, int32_t id);
PresenceOperation* AddOperation(PresenceConnection* c, int32_t type, bool blocking, PresenceCallback callback,
                                void* parameter);
void SetError(PresenceConnection* c, int32_t code, const char* text);
// Stores the error and queues the slot-0 callback; fatal asks for the
// connection to close at the end of the pass.
void ReportError(PresenceConnection* c, int32_t result, int32_t code, const char* text, bool fatal);
// An "\error\" message from a server: code, text and fatal flag reported with
// result 4; the code through errorCode.
void ReportServerError(PresenceConnection* c, const std::string& message, int32_t& errorCode);
// Runs passes (10 ms apart) until the operation has finished; its result.
int32_t RunBlocking(PresenceConnection* c, int32_t operationId);
void QueueCall(PresenceConnection* c, PresenceQueuedCall&& call);
// Appends a message for the connection manager to the output buffer.
void QueueOutput(PresenceConnection* c, const std::string& message);
// Overwrites a secret's bytes before the string is emptied.
void Wipe(std::string& secret);
bool HasBackslash(const char* text);
std::string Lower(const char* text, size_t maxLength);
}  // namespace presence_detail

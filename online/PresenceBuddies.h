#pragma once
#include <cstdint>
#include <string>

struct PresenceConnection;

// Buddy traffic the connection manager forwards as "\bm\" messages: texts,
// buddy requests, status changes and game invitations, each turned into a
// queued callback of its slot (dropped when the slot has no function), and
// pings, answered at once.

enum PresenceBuddyMessageType : int32_t {
  kPresenceBuddyText = 1,
  kPresenceBuddyRequest = 2,
  kPresenceBuddyStatusChange = 100,
  kPresenceBuddyInvite = 101,
  kPresenceBuddyPing = 102,
  kPresenceBuddyPong = 103,
};

// The last status a buddy sent.
struct PresenceBuddyStatus {
  int32_t profileId = 0;
  int32_t buddyIndex = 0;  // how many buddies had a status before this one
  int32_t status = 0;
  std::string statusString;  // up to 255
  std::string location;      // up to 255
  uint32_t ip = 0;           // network byte order; 0 when not given
  uint16_t port = 0;         // 0 when not given
};

// The longest text a "\bm\" message through the connection manager carries.
constexpr size_t kPresenceMaxServerText = 3500;

// One "\bm\" message (text before its "\final\"). A missing or malformed
// part its type needs is a fatal protocol error.
void PresenceHandleBuddyMessage(PresenceConnection* c, const std::string& message);
PresenceBuddyStatus* PresenceFindBuddyStatus(PresenceConnection* c, int32_t profileId);
void PresenceClearBuddyStatuses(PresenceConnection* c);

// Sends a buddy message of the type: on the buddy's peer connection when one
// is open or being opened, on a new one when the buddy's status gave a port,
// else through the connection manager (text cut to 3500 characters). 2 when
// not logged in, the profile id is not above 0, or the text holds a
// backslash (it would add pairs to the message).
int32_t PresenceSendBuddyMessage(PresenceConnection* c, int32_t profileId, int32_t type, const char* text);

// Queues the slot-3 callback of a text from a buddy (the server's or a peer's).
void PresenceQueueBuddyText(PresenceConnection* c, int32_t profileId, uint32_t time, const std::string& text);
// Seconds since 1970 now (what a message without a date is stamped with).
uint32_t PresenceWallTime();

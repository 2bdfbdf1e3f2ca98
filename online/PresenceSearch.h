#pragma once
#include <cstdint>

#include "online/PresenceConnection.h"

// Nick lookups through the presence search manager: one short connection per
// request, logged in or not, several at once.

// Bounds of a lookup: the fields a caller may give and what a reply may hold.
constexpr size_t kPresenceSearchMaxEmail = 50;
constexpr size_t kPresenceSearchMaxPassword = 30;
constexpr size_t kPresenceSearchMaxNick = 30;
constexpr size_t kPresenceSearchMaxNicks = 256;
constexpr size_t kPresenceSearchMaxPair = 511;

PresenceResult PresenceGetUserNicks(PresenceConnection* handle, const char* email, const char* password, bool blocking,
                                    PresenceCallback callback, void* parameter);

// One pass over every running search (part of PresenceProcess).
void PresenceProcessSearches(PresenceConnection* c);
// Closes the search's socket and drops its buffers and secrets.
void PresenceCloseSearch(PresenceOperation& op);
// A complete reply (the text before "\final\") for the search operation: its
// nicks or its error; sets the operation's result.
void PresenceHandleSearchReply(PresenceConnection* c, PresenceOperation& op, const std::string& reply);

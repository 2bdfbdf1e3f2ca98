// Any bytes as what the presence connection manager sends, in each state the
// client reads it in (first byte: awaiting the challenge, awaiting the login
// reply, logged in with a profile request out), or as a search manager's
// reply. Two passes run, so a login retry and a closing connection run too
// (no address is set: nothing is contacted). Every callback reads what it is
// given; the texts and lists keep their bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "online/PresenceConnection.h"
#include "online/PresenceSearch.h"
#include "platform/BaseFolder.h"

// Outside the file's own namespace, so that the reads feeding it stay.
size_t gPresenceSink = 0;

namespace {

void Touch(const char* t) {
  if (!t) __builtin_trap();
  gPresenceSink += std::strlen(t);
}
void OnError(PresenceConnection*, const void* a, void*) {
  const auto& e = *static_cast<const PresenceErrorArg*>(a);
  Touch(e.errorText);
  if (std::strlen(e.errorText) > PresenceConnection::kMaxErrorText || e.result < 0 || e.result > 4) __builtin_trap();
}
void OnConnect(PresenceConnection*, const void* a, void*) {
  const auto& e = *static_cast<const PresenceConnectArg*>(a);
  if (e.result < 0 || e.result > 4) __builtin_trap();
  gPresenceSink += size_t(e.profileId);
}
void OnNicks(PresenceConnection*, const void* a, void*) {
  const auto& e = *static_cast<const PresenceNicksArg*>(a);
  Touch(e.email);
  if (e.count < 0 || size_t(e.count) > kPresenceSearchMaxNicks) __builtin_trap();
  for (int32_t i = 0; i < e.count; ++i) {
    Touch(e.nicks[i]);
    if (std::strlen(e.nicks[i]) > kPresenceSearchMaxNick) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool once = (platform::SetBaseFolder("/nonexistent-vorns-fuzz/"), true);
  (void)once;
  PresenceConnection* c = nullptr;
  if (PresenceInitialize(&c, 1) != kPresenceOk) __builtin_trap();
  PresenceSetCallback(c, kPresenceErrorSlot, &OnError, nullptr);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int32_t mode = data[0] % 4;
  c->nick = "Hero";
  c->email = "player@example.com";
  c->password = "pw";
  // A cached record, so that a 262 reply takes the retry.
  PresenceProfile* cached = PresenceGetProfile(c, 2001);
  cached->userId = 1001;
  cached->info = std::make_unique<PresenceProfileInfo>();
  cached->info->nick = "Hero";
  cached->info->email = "player@example.com";
  if (mode == 3) {
    PresenceOperation* op =
        presence_detail::AddOperation(c, PresenceOperation::kSearch, false, &OnNicks, nullptr);
    op->email = "player@example.com";
    ++c->searchCount;
    const size_t end = text.find("\\final\\");
    PresenceHandleSearchReply(c, *op, text.substr(0, end));
  } else {
    PresenceOperation* op = presence_detail::AddOperation(c, PresenceOperation::kConnect, false, &OnConnect, nullptr);
    op->passwordHash = "0123456789abcdef0123456789abcdef";
    op->state = 1;
    c->state = kPresenceConnected;
    if (mode >= 1) {
      op->state = 2;
      op->serverChallenge = "SERVER";
      op->clientChallenge = std::string(32, 'C');
      op->sentCachedIds = true;
      op->cachedProfileId = 2001;
    }
    if (mode == 2) {
      op->result = kPresenceOk;
      c->state = kPresenceLoggedIn;
      c->sessionKey = 5;
      PresenceRequestProfileInfo(c, 3003);  // id 2
      PresenceRequestProfileInfo(c, 3004);  // id 3
    }
    c->input = text;
  }
  PresenceProcess(c);
  PresenceProcess(c);
  if (c->state < 0 || c->state > 4 || c->errorText.size() > PresenceConnection::kMaxErrorText) __builtin_trap();
  c->infoCache = false;  // nothing written
  PresenceDestroy(&c);
  return 0;
}

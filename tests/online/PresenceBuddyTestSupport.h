#pragma once
// Buddy traffic against the stand-in service and the stand-in buddy: the
// recorded buddy and transfer callbacks, a manual peer clock, and a fixture
// whose client listens for peers on 127.0.0.1.
#include <sys/stat.h>

#include <cstdlib>

#include "online/PresenceBuddies.h"
#include "online/PresencePeer.h"
#include "online/PresenceTransfers.h"
#include "tests/online/PresenceTestSupport.h"
#include "tools/services/PresenceBuddyClient.h"

namespace presencetest {

// Keeps copies in the order of arrival, so a test can check them after the callback's own argument
// is gone.
struct BuddyRecord {
  struct Message {
    int32_t profileId;
    uint32_t time;
    std::string text;
  };
  struct Status {
    int32_t profileId;
    uint32_t time;
    int32_t buddyIndex;
  };
  struct Event {
    int32_t transfer, event, file;
    int64_t number;
    std::string text;
  };
  std::vector<Message> messages, requests;
  std::vector<Status> statuses;
  std::vector<PresenceGameInviteArg> invites;
  std::vector<Event> events;
  size_t Count(int32_t event) const {
    size_t n = 0;
    for (const Event& e : events) n += e.event == event;
    return n;
  }
  // Null when no such event was recorded. The pointer leads into the vector, so another event may
  // make it invalid; do not keep it across pumping.
  const Event* Last(int32_t event) const {
    const Event* last = nullptr;
    for (const Event& e : events)
      if (e.event == event) last = &e;
    return last;
  }
};

// The argument comes as an untyped pointer, so the type in the cast has to fit the slot that
// SetBuddyCallbacks puts this function in. The same holds for the functions below.
inline void OnBuddyText(PresenceConnection*, const void* a, void* p) {
  const auto& e = *static_cast<const PresenceBuddyMessageArg*>(a);
  static_cast<BuddyRecord*>(p)->messages.push_back({e.profileId, e.time, e.text});
}
inline void OnBuddyRequest(PresenceConnection*, const void* a, void* p) {
  const auto& e = *static_cast<const PresenceBuddyMessageArg*>(a);
  static_cast<BuddyRecord*>(p)->requests.push_back({e.profileId, e.time, e.text});
}
inline void OnBuddyStatus(PresenceConnection*, const void* a, void* p) {
  const auto& e = *static_cast<const PresenceBuddyStatusArg*>(a);
  static_cast<BuddyRecord*>(p)->statuses.push_back({e.profileId, e.time, e.buddyIndex});
}
inline void OnInvite(PresenceConnection*, const void* a, void* p) {
  static_cast<BuddyRecord*>(p)->invites.push_back(*static_cast<const PresenceGameInviteArg*>(a));
}
inline void OnTransfer(PresenceConnection*, const void* a, void* p) {
  const auto& e = *static_cast<const PresenceTransferArg*>(a);
  static_cast<BuddyRecord*>(p)->events.push_back({e.transfer, e.event, e.fileIndex, e.number, e.text});
}

// The record's address is stored with the callbacks, so r must live as long as they can run. With
// transfers false the transfer slot is left as it was.
inline void SetBuddyCallbacks(PresenceConnection* c, BuddyRecord* r, bool transfers = true) {
  PresenceSetCallback(c, kPresenceBuddyRequestSlot, &OnBuddyRequest, r);
  PresenceSetCallback(c, kPresenceBuddyStatusSlot, &OnBuddyStatus, r);
  PresenceSetCallback(c, kPresenceBuddyMessageSlot, &OnBuddyText, r);
  PresenceSetCallback(c, kPresenceGameInviteSlot, &OnInvite, r);
  if (transfers) PresenceSetCallback(c, kPresenceTransferSlot, &OnTransfer, r);
}

// Time stands still until a test changes this value, so time limits can be tested without waiting.
// The variable is shared by the whole program, which is why SetUp sets it back to 1000.
inline int64_t gPeerNow = 1000;
inline int64_t ManualPeerClock() { return gPeerNow; }

// Every entry of a folder ("" when it does not exist).
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code error;
  if (folder.empty()) return out;
  // With the error argument, a folder that cannot be opened gives an end iterator instead of an
  // exception, so the loop does not run. The order of entries is not defined; sort them before
  // comparing lists.
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) out.push_back(e.path().string());
  return out;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat s {};
  // lstat looks at a symbolic link itself, not at its target. The mask keeps the permission bits,
  // so a regular file's 0100600 becomes 0600. A missing path gives 0, the same as a file without
  // permissions.
  return lstat(path.c_str(), &s) == 0 ? (s.st_mode & 0777) : 0;
}

class BuddyFixture : public PresenceFixture {
 protected:
  static constexpr int32_t kHero = 2001, kBuddy = 3001, kPal = 3002;
  void SetUp() override {
    // Runs first because the lines below use the service and dir_ of the base fixture.
    PresenceFixture::SetUp();
    service.AddAccount("buddy@example.com", "buddy-pass", "Buddy", 1003, kBuddy);
    service.AddAccount("pal@example.com", "pal-pass", "Pal", 1004, kPal);
    service.SetProfileInfo(kHero, "\\nick\\Hero");
    service.SetProfileInfo(kBuddy, "\\nick\\Buddy");
    gPeerNow = 1000;
    PresenceSetPeerClock(&ManualPeerClock);
    // Received files (verified ones stay) go under the test's own folder.
    const char* tmp = std::getenv("TMPDIR");
    // The text is copied because setenv may make the pointer from getenv invalid. hadTmp_ tells an
    // unset variable from an empty one, so TearDown can restore either.
    savedTmp_ = tmp ? tmp : "";
    hadTmp_ = tmp != nullptr;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The second client goes while the base fixture's service still exists, and the clock is put
    // back after the base has been torn down.
    if (second) PresenceDestroy(&second);
    PresenceFixture::TearDown();
    PresenceSetPeerClock(nullptr);
    if (hadTmp_)
      setenv("TMPDIR", savedTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string savedTmp_;
  bool hadTmp_ = false;
  // The client logged in with a listening socket and every callback set.
  void StartListening(bool transfers = true) {
    Start();
    // The callbacks are in place before the login, so an event that arrives right after it is
    // recorded.
    SetBuddyCallbacks(client, &buddy, transfers);
    // The last argument, firewall 0, is what makes the client open a listening port.
    ASSERT_TRUE(Login("Hero", "player@example.com", "secret-pass", 0));
    ASSERT_EQ(client->state, kPresenceLoggedIn);
    ASSERT_NE(client->listenPort, 0);
  }
  // Processes the client and polls the stand-ins until done() holds, at most 5 s.
  bool PumpAll(const std::function<bool()>& done, int32_t ms = 5000) {
    return Pump([&] {
      if (second) PresenceProcess(second);
      for (services::PresenceBuddyClient* b : standIns) b->Poll();
      return done();
    }, ms);
  }
  // The stand-in buddy logged in as the account and authenticated on the client.
  bool Authenticate(services::PresenceBuddyClient& b, const char* nick = "Buddy",
                    const char* email = "buddy@example.com", const char* password = "buddy-pass") {
    // The raw pointer stays in the list for the rest of the test, so b must live until the last
    // PumpAll.
    standIns.push_back(&b);
    if (!b.Login(service.ConnectionPort(), nick, email, password)) return false;
    // The signature must have 32 characters; another length counts as a failed request and no peer
    // connection is tried.
    const std::string sig = b.RequestSignature(kHero);
    if (sig.size() != 32 || !b.ConnectPeer(client->listenPort)) return false;
    b.SendAuth(sig, nick);
    std::string reply;
    return PumpAll([&] { return b.TakeAuthReply(reply); }) && reply == "\\aack\\";
  }
  // The client's peer of that profile in the connected state.
  PresencePeer* ConnectedPeer(PresenceConnection* c, int32_t profileId) {
    // Peers that still wait for a signature or an answer are passed over. The peer belongs to the
    // connection's list, so the pointer is good just as long as the entry stays there.
    for (auto& p : c->peers)
      if (p->profileId == profileId && p->state == kPeerConnected) return p.get();
    return nullptr;
  }

  BuddyRecord buddy;
  PresenceConnection* second = nullptr;
  BuddyRecord secondSeen;
  std::vector<services::PresenceBuddyClient*> standIns;
};

}  // namespace presencetest

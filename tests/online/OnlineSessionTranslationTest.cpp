// The session's address query with translation switched on, through the real
// online client and the stand-in chat and negotiation servers: the searcher's
// negotiation runs over its own game port, the host's over the host's, and
// the searcher finds the session at the address the servers paired it with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "online/NatNegotiation.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/PeerClient.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/SessionTestSupport.h"
#include "tools/services/ChatService.h"
#include "tools/services/NatService.h"

namespace online_session_translation_test {

using nettest::Loopback;
using nettest::SessionMesh;
using nettest::SessionPeer;

uint32_t gTick = 1000;
uint32_t Tick() { return gTick; }

TEST(OnlineSessionTranslationTest, AQueryNegotiatesThroughTheServersAndFindsTheSession) {
  NatShutdown();
  NatSetTickSource(&Tick);
  const std::string secret = "Tr45nS";
  services::ChatService chat;
  chat.SetSecretKey(secret);
  ASSERT_TRUE(chat.Start(0));
  services::NatService nat;
  ASSERT_TRUE(nat.Start(0, 0));
  OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", chat.Port()});
  OnlineSettings::Set(OnlineSettings::kNatServer1, {"127.0.0.1", nat.Port1()});
  OnlineSettings::Set(OnlineSettings::kNatServer2, {"127.0.0.1", nat.Port2()});
  {
    SessionMesh mesh;
    SessionPeer& host = mesh.Add();
    ASSERT_TRUE(host.Host());
    ASSERT_TRUE(host.session.SetListed(true));
    OnlineClient hostClient;
    ASSERT_TRUE(hostClient.Init(7, 9, 1010010));
    host.session.SetOnlineClient(&hostClient);

    // The searcher is logged in: the session negotiates only then.
    SessionPeer& searcher = mesh.Add();
    OnlineClient searchClient;
    ASSERT_TRUE(searchClient.Init(7, 9, 1010010));
    ASSERT_TRUE(searchClient.Connect("vorns", "seeker", secret.c_str(), "vorns", secret.c_str(), 4));
    for (int i = 0; i < 1500 && !searchClient.IsConnected(); ++i) {
      searchClient.Think();
      usleep(2000);
    }
    ASSERT_TRUE(searchClient.IsConnected());
    searcher.session.SetOnlineClient(&searchClient);
    searcher.session.SetAddressTranslation(true);

    searcher.session.QueryAddress(Loopback(host.Port()), true);
    EXPECT_FALSE(searcher.session.IsSearching()) << "the query waits for the negotiation";
    const uint32_t cookie = searcher.session.GetCookie();
    EXPECT_TRUE(searchClient.NatCookieSent());
    EXPECT_TRUE(searchClient.IsNatBusy());
    // The host's side starts on the host's game port, as the service's notice
    // of the cookie starts it there.
    ASSERT_EQ(hostClient.Negotiate(cookie, host.session.GetPumper()->Socket()), Z_SessionOnlineClient::kNegotiating);

    bool found = false;
    for (int i = 0; i < 3000 && !found; ++i) {
      mesh.Pump(1);
      hostClient.Think();
      if (i % 100 == 99) gTick += 1000;
      found = searcher.session.FoundSessions() == 1;
      if (!found) usleep(1000);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(searcher.session.NatCookies(), 0u);
    EXPECT_FALSE(searchClient.IsNatBusy());
    EXPECT_FALSE(hostClient.IsNatBusy());
    bool searcherOnGamePort = false, hostOnGamePort = false;
    for (const auto& r : nat.Registrations()) {
      if (r.cookie != cookie || !r.usesGameSocket) continue;
      searcherOnGamePort |= r.localPort == searcher.Port();
      hostOnGamePort |= r.localPort == host.Port();
    }
    EXPECT_TRUE(searcherOnGamePort);
    EXPECT_TRUE(hostOnGamePort);

    searcher.session.SetOnlineClient(nullptr);
    host.session.SetOnlineClient(nullptr);
    searchClient.Shutdown();
    hostClient.Shutdown();
  }
  OnlineSettings::Reset();
  NatShutdown();
  NatSetTickSource(nullptr);
  chat.Stop();
}

}  // namespace online_session_translation_test

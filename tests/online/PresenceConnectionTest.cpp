#include "online/PresenceClient.h"
#include "platform/Md5.h"
#include "tests/online/PresenceTestSupport.h"

namespace {

using namespace presencetest;

// The array holds 32 hex digits and the terminator, which the conversion to std::string relies on.
std::string Md5Of(const std::string& s) {
  char out[33];
  platform::Md5Hex(s.data(), s.size(), out);
  return out;
}

// The limit of 4096 is far above the values compared here, so none of them is cut.
std::string ValueOf(const std::string& m, const char* key) { return PresenceValue(m, key, 4096); }

TEST(PresenceMessageTest, ValuesAreReadAtKeyPositionsAndCut) {
  // Keys and values alternate: lc=2, nick=id, id=7, errmsg=fatal, proof=abc. The words id and
  // fatal also stand as values, where a plain text search would take them for keys.
  const std::string m = "\\lc\\2\\nick\\id\\id\\7\\errmsg\\fatal\\proof\\abc";
  // Four bytes hold "abc" and its terminator exactly.
  char out[4];
  EXPECT_TRUE(PresenceReadValue(m.data(), m.size(), "id", out, sizeof out));
  EXPECT_STREQ(out, "7");  // "id" as the nick's value is no key
  EXPECT_TRUE(PresenceReadValue(m.data(), m.size(), "proof", out, sizeof out));
  EXPECT_STREQ(out, "abc");
  // A size of 2 leaves room for one character and the terminator, and a value that was cut still
  // counts as found.
  EXPECT_TRUE(PresenceReadValue(m.data(), m.size(), "nick", out, 2));
  EXPECT_STREQ(out, "i");  // cut to the buffer less one
  EXPECT_FALSE(PresenceReadValue(m.data(), m.size(), "fatal", out, sizeof out));
  EXPECT_FALSE(PresenceHasKey(m, "fatal"));
  // The largest and smallest signed 32-bit numbers must parse, and the next number beyond each
  // must not. Empty text, a lone sign, trailing letters and a much larger number fail as well.
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } numbers[] = {{"0", true, 0},          {"-12", true, -12},     {"2147483647", true, INT32_MAX},
                 {"2147483648", false, 0}, {"-2147483649", false, 0}, {"", false, 0},
                 {"-", false, 0},          {"12a", false, 0},      {"99999999999", false, 0}};
  for (const auto& n : numbers) {
    int32_t v = 0;
    EXPECT_EQ(PresenceParseInt(n.text, v), n.ok) << n.text;
    // The value is compared after a success alone; a failed parse promises nothing about v.
    if (n.ok) {
      EXPECT_EQ(v, n.value) << n.text;
    }
  }
}

// The two addresses' keys and the managers' own ports when none is given.
TEST(PresenceSettingsTest, AddressesAndDefaultPorts) {
  const std::filesystem::path ini =
      std::filesystem::temp_directory_path() / ("vorns-presence-" + std::to_string(getpid()) + ".ini");
  // The unnamed stream closes at the end of the statement, so the file is complete before Read
  // opens it. The first address has no port and must get 29900, while the second brings its own
  // 4000.
  std::ofstream(ini) << "[OnlineService]\nPresenceServer=localhost\nPresenceSearchServer=127.0.0.1:4000\n";
  OnlineSettings::Read(ini.string());
  std::filesystem::remove(ini);
  EXPECT_EQ(OnlineSettings::Get(OnlineSettings::kPresenceServer).host, "localhost");
  EXPECT_EQ(OnlineSettings::Get(OnlineSettings::kPresenceServer).port, 29900);
  EXPECT_EQ(OnlineSettings::Get(OnlineSettings::kPresenceSearchServer).port, 4000);
  EXPECT_EQ(OnlineSettings::DefaultPort(OnlineSettings::kPresenceSearchServer), 29901);
  // The settings are global, so they are put back to keep these addresses out of later tests.
  OnlineSettings::Reset();
}

TEST_F(PresenceFixture, LoginSucceedsAndLogoutCarriesTheSessionKey) {
  Start();
  service.SetServerChallenge("SERVERCHALLENGE");
  ASSERT_TRUE(Login());
  ASSERT_EQ(seen.connects.size(), 1u);
  EXPECT_EQ(seen.connects[0].result, kPresenceOk);
  EXPECT_EQ(seen.connects[0].profileId, 2001);
  EXPECT_EQ(client->state, kPresenceLoggedIn);
  EXPECT_EQ(client->userId, 1001);
  EXPECT_TRUE(seen.errors.empty());
  const std::string login = Received("\\login\\");
  // The nick and the address are joined by @, so the value holds two of them here.
  EXPECT_EQ(ValueOf(login, "user"), "Hero@player@example.com");
  EXPECT_EQ(ValueOf(login, "productid"), "77");
  EXPECT_EQ(ValueOf(login, "id"), "1");
  const std::string challenge = ValueOf(login, "challenge");
  ASSERT_EQ(challenge.size(), 32u);
  // Letters and digits alone keep a backslash, which would split the message, out of the
  // challenge. The cast is needed because isalnum is undefined for negative char values.
  for (char ch : challenge) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << challenge;
  // Connecting again while logged in is refused.
  EXPECT_EQ(PresenceConnect(client, "Hero", "player@example.com", "secret-pass", 1, false, &RecordConnect, &seen),
            kPresenceBadParameter);
  EXPECT_EQ(client->errorText, "Invalid connection.");
  // Read while the session is still open, to be compared with the key in the logout message.
  const int32_t key = client->sessionKey;
  PresenceDisconnect(client);
  EXPECT_EQ(client->state, kPresenceClosed);
  // The client counts as closed at once, but the service may read the logout a little later, hence
  // the wait of up to two seconds.
  ASSERT_TRUE(service.WaitForMessage("\\logout\\", 2000));
  EXPECT_EQ(ValueOf(Received("\\logout\\"), "sesskey"), std::to_string(key));
  // From closed the next connect starts again.
  ASSERT_TRUE(Login());
  EXPECT_EQ(seen.connects.back().result, kPresenceOk);
}

// Both spellings send the lower-cased address and the response over it.
TEST_F(PresenceFixture, TheResponseIsMadeOverTheLowerCasedEmail) {
  Start();
  service.SetServerChallenge("FIXEDCHALLENGE");
  // The password enters the response as its MD5 hex digest, so the expected value is built from
  // that.
  const std::string p = Md5Of("secret-pass");
  for (const char* email : {"Player@Example.COM", "player@example.com"}) {
    SCOPED_TRACE(email);
    ASSERT_TRUE(Login("Hero", email));
    EXPECT_EQ(seen.connects.back().result, kPresenceOk);
    const std::string login = Received("\\login\\");
    const std::string user = "Hero@player@example.com";
    EXPECT_EQ(ValueOf(login, "user"), user);
    // The response is the MD5 of the password digest, 48 spaces, the user value, the client's
    // challenge, the server's challenge and the digest again. The client's challenge is read from
    // the login itself; the server's had to be fixed above so that it is known here.
    EXPECT_EQ(ValueOf(login, "response"),
              Md5Of(p + std::string(48, ' ') + user + ValueOf(login, "challenge") + "FIXEDCHALLENGE" + p));
    // The next pass needs a closed connection, since connecting while logged in is refused.
    PresenceDisconnect(client);
  }
}

TEST_F(PresenceFixture, FirewallAndListeningPort) {
  Start();
  // The last argument is the firewall flag. With 1 the client sends it along with port 0, so no
  // peer is told to connect to it.
  ASSERT_TRUE(Login("Hero", "player@example.com", "secret-pass", 1));
  std::string login = Received("\\login\\");
  EXPECT_TRUE(PresenceHasKey(login, "firewall"));
  EXPECT_EQ(ValueOf(login, "firewall"), "1");
  EXPECT_EQ(ValueOf(login, "port"), "0");
  PresenceDisconnect(client);
  ASSERT_TRUE(Login("Hero", "player@example.com", "secret-pass", 0));
  login = Received("\\login\\");
  // With flag 0 the key is left out, not sent as 0, and the port is the one the client really
  // listens on.
  EXPECT_FALSE(PresenceHasKey(login, "firewall"));
  EXPECT_NE(ValueOf(login, "port"), "0");
  EXPECT_EQ(ValueOf(login, "port"), std::to_string(client->listenPort));
}

TEST_F(PresenceFixture, ParameterChecks) {
  Start();
  // Each row has one bad argument and the error text it must lead to. Backslashes are refused
  // because they split keys from values, so one inside a nick would add pairs to the login. A
  // firewall value of 2 fails because the flag is 0 or 1.
  const struct {
    const char *nick, *email, *password;
    int32_t firewall;
    bool callback;
    const char* text;
  } cases[] = {
      {"Hero", "a@b", "pw", 0, false, "No callback."},   {"", "a@b", "pw", 0, true, "Invalid nick."},
      {nullptr, "a@b", "pw", 0, true, "Invalid nick."},  {"He\\ro", "a@b", "pw", 0, true, "Invalid nick."},
      {"Hero", "", "pw", 0, true, "Invalid email."},     {"Hero", "a@b\\x", "pw", 0, true, "Invalid email."},
      {"Hero", "a@b", "", 0, true, "Invalid password."}, {"Hero", "a@b", "p\\w", 0, true, "Invalid password."},
      {"Hero", "a@b", "pw", 2, true, "Invalid firewall."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PresenceCallback callback = c.callback ? &RecordConnect : nullptr;
    EXPECT_EQ(PresenceConnect(client, c.nick, c.email, c.password, c.firewall, false, callback, &seen),
              kPresenceBadParameter);
    EXPECT_EQ(client->errorText, c.text);
    // A refused call must leave the client as it was, which also lets one client serve each row.
    EXPECT_EQ(client->state, kPresenceNotConnected);
  }
  // Slot 6 does not exist, so the call is refused although the function itself is valid.
  EXPECT_EQ(PresenceSetCallback(client, 6, &RecordError, nullptr), kPresenceBadParameter);
  EXPECT_EQ(client->errorText, "Invalid func.");
  EXPECT_EQ(PresenceSetCallback(nullptr, 0, &RecordError, nullptr), kPresenceBadParameter);
  EXPECT_EQ(PresenceInitialize(nullptr, 1), kPresenceBadParameter);
  // The checks come before any network use, so the service must not have seen a connection.
  EXPECT_EQ(service.Connections(), 0u);
}

// Failed logins: what the server sends and what the client reports.
TEST_F(PresenceFixture, LoginFailures) {
  // In each row, script prepares the service, result and profileId are what the connect callback
  // must report, and the last three fields describe the separate error event.
  const struct {
    const char* name;
    std::function<void(services::PresenceService&)> script;
    int32_t result, profileId, errorCode;
    const char* errorText;
    bool fatal;
  } cases[] = {
      {"proof one digit off", [](services::PresenceService& s) { s.SetProofOff(true); }, kPresenceNetworkError, 0, 264,
       "Could not authenticate server.", true},
      {"513 passes its profile id",
       [](services::PresenceService& s) {
         // There is no fatal key here, so the connection stays open, and the pid value 4242 is
         // passed on to the connect callback.
         s.SetLoginReply("\\error\\\\err\\513\\errmsg\\Pick a profile.\\pid\\4242\\id\\1\\final\\");
       },
       kPresenceServerError, 4242, 513, "Pick a profile.", false},
      {"fatal server error",
       [](services::PresenceService& s) {
         // The fatal key has an empty value; its presence alone makes the error fatal.
         s.SetLoginReply("\\error\\\\err\\260\\fatal\\\\errmsg\\No.\\id\\1\\final\\");
       },
       kPresenceServerError, 0, 260, "No.", true},
      {"first message other than lc 1",
       [](services::PresenceService& s) { s.SetFirstMessage("\\lc\\2\\challenge\\X\\id\\1\\final\\"); },
       kPresenceNetworkError, 0, 1, "Unexpected data was received from the server.", true},
      {"session key outside i32",
       [](services::PresenceService& s) {
         // 4294967296 is 2^32, too large for the signed 32-bit session key, so the reply counts as
         // unexpected data and not as a login.
         s.SetLoginReply("\\lc\\2\\sesskey\\4294967296\\proof\\x\\userid\\1\\profileid\\2\\id\\1\\final\\");
       },
       kPresenceNetworkError, 0, 1, "Unexpected data was received from the server.", true},
      {"server closes mid-login", [](services::PresenceService& s) { s.SetCloseOnLogin(true); },
       kPresenceNetworkError, 0, 7, "The server has closed the connection.", true},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own service, so the script of one cannot act on the next. The port is
    // known after Start, which is why the settings are changed below it.
    services::PresenceService fresh;
    ASSERT_TRUE(fresh.Start(0, 0));
    fresh.AddAccount("player@example.com", "secret-pass", "Hero", 1001, 2001);
    c.script(fresh);
    OnlineSettings::Set(OnlineSettings::kPresenceServer, {"127.0.0.1", fresh.ConnectionPort()});
    // Cleared so that the counts and indexes below belong to this login alone.
    seen = Recorded{};
    // True from Login means that the attempt came to an end, not that it succeeded; the rows here
    // expect failures.
    ASSERT_TRUE(Login());
    ASSERT_EQ(seen.connects.size(), 1u);
    EXPECT_EQ(seen.connects[0].result, c.result);
    EXPECT_EQ(seen.connects[0].profileId, c.profileId);
    // The error is an event of its own and may come after the connect callback, so it is waited
    // for separately.
    ASSERT_TRUE(Pump([&] { return !seen.errors.empty(); }));
    EXPECT_EQ(seen.errors[0].code, c.errorCode);
    EXPECT_EQ(seen.errors[0].text, c.errorText);
    EXPECT_EQ(seen.errors[0].fatal, c.fatal);
    // A fatal error closes the connection, while a plain one leaves it connected but not logged
    // in.
    EXPECT_EQ(client->state, c.fatal ? kPresenceClosed : kPresenceConnected);
    // The row with a plain error still has an open connection, which is closed here before its
    // service is destroyed at the end of the pass.
    PresenceDisconnect(client);
  }
}

TEST_F(PresenceFixture, RefusedAndUnconfiguredConnections) {
  Start();
  // Nothing listens on this port, so the connection is refused; 0 would mean that no such port was
  // found.
  const uint16_t port = UnusedPort();
  ASSERT_NE(port, 0);
  OnlineSettings::Set(OnlineSettings::kPresenceServer, {"127.0.0.1", port});
  ASSERT_TRUE(Login());
  EXPECT_EQ(seen.connects[0].result, kPresenceServerError);
  ASSERT_FALSE(seen.errors.empty());
  EXPECT_EQ(seen.errors[0].code, 263);
  EXPECT_EQ(seen.errors[0].text, "The server has refused the connection.");
  // No address: fails at once, nothing contacted, and a blocking call returns.
  OnlineSettings::Set(OnlineSettings::kPresenceServer, {});
  seen = Recorded{};
  // The failure shows in three places: the return value, the connect callback and the error event.
  // Nothing is pumped afterwards, so both callbacks must have run before the call returns.
  EXPECT_EQ(PresenceConnect(client, "Hero", "player@example.com", "secret-pass", 1, true, &RecordConnect, &seen),
            kPresenceNetworkError);
  ASSERT_EQ(seen.connects.size(), 1u);
  EXPECT_EQ(seen.connects[0].result, kPresenceNetworkError);
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.errors[0].code, 5);
  EXPECT_EQ(seen.errors[0].text, "Could not resolve connection mananger host name.");
  EXPECT_EQ(service.Connections(), 0u);
}

TEST_F(PresenceFixture, BlockingConnectReturnsWhenTheServerClosesMidLogin) {
  Start();
  service.SetCloseOnLogin(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PresenceConnect(client, "Hero", "player@example.com", "secret-pass", 1, true, &RecordConnect, &seen),
            kPresenceNetworkError);
  // After the close no answer can come, so a call that went on waiting for one would exceed this
  // limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(seen.connects.size(), 1u);
  EXPECT_EQ(seen.connects[0].result, kPresenceNetworkError);
  service.SetCloseOnLogin(false);
  // The failed attempt must leave the client fit for use: the same object connects again without
  // being created anew.
  EXPECT_EQ(PresenceConnect(client, "Hero", "player@example.com", "secret-pass", 1, true, &RecordConnect, &seen),
            kPresenceOk);
  EXPECT_EQ(seen.connects.back().profileId, 2001);
}

TEST_F(PresenceFixture, StaleCachedIdsAreDroppedAndTheLoginRetried) {
  {
    // The inner block closes the file before Start, so the client finds it complete. The 2 at the
    // top matches the two records that follow, each headed by its profile id in brackets. Sidekick
    // has no userid, which the end of the test needs.
    std::ofstream out(CachePath());
    out << "2\n[2001]\nuserid=1001\nvalid=1\nnick=Hero\nemail=player@example.com\n\n"
           "[2002]\nvalid=1\nnick=Sidekick\nemail=player@example.com\n\n";
  }
  Start();
  service.SetRetryOnCachedIds(true);
  ASSERT_TRUE(Login());
  // The retry stays hidden from the caller: one connect callback and no error, although two logins
  // on two connections reached the service.
  ASSERT_EQ(seen.connects.size(), 1u);
  EXPECT_EQ(seen.connects[0].result, kPresenceOk);
  EXPECT_TRUE(seen.errors.empty());
  std::vector<std::string> logins;
  // Searching backwards from position 0 can match at the start alone, so this picks the messages
  // that begin with \login\.
  for (const std::string& m : service.Messages())
    if (m.rfind("\\login\\", 0) == 0) logins.push_back(m);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(ValueOf(logins[0], "userid"), "1001");
  EXPECT_EQ(ValueOf(logins[0], "profileid"), "2001");
  EXPECT_FALSE(PresenceHasKey(logins[1], "userid"));
  EXPECT_FALSE(PresenceHasKey(logins[1], "profileid"));
  EXPECT_EQ(service.Connections(), 2u);
  // A cached record without a user id sends nothing.
  PresenceDisconnect(client);
  seen = Recorded{};
  ASSERT_TRUE(Login("Sidekick"));
  EXPECT_FALSE(PresenceHasKey(Received("\\login\\"), "userid"));
}

TEST_F(PresenceFixture, MessagesAreCutAtFinalWhateverTheReads) {
  Start();
  service.SetByteByByte(true);
  ASSERT_TRUE(Login());
  EXPECT_EQ(seen.connects[0].result, kPresenceOk);
  service.SetByteByByte(false);
  // Two messages in one write; an error without an id ends its pass, the
  // next comes after it.
  service.SendToAll("\\error\\\\err\\11\\errmsg\\first\\final\\\\ka\\\\final\\\\error\\\\err\\12\\errmsg\\second\\final\\");
  ASSERT_TRUE(Pump([&] { return seen.errors.size() >= 2; }));
  // The order matters as well: the first error must be reported before the second, with the ka
  // message between them causing no event.
  EXPECT_EQ(seen.errors[0].text, "first");
  EXPECT_EQ(seen.errors[1].text, "second");
  EXPECT_EQ(seen.errors[0].result, kPresenceServerError);
  // Neither error carries the fatal key, so the session goes on.
  EXPECT_EQ(client->state, kPresenceLoggedIn);
  // Over 1 MiB without "\final\": fatal.
  service.SendToAll(std::string(PresenceConnection::kMaxPendingMessage + 20000, 'a'));
  ASSERT_TRUE(Pump([&] { return seen.errors.size() >= 3; }));
  EXPECT_EQ(seen.errors[2].code, 1);
  EXPECT_EQ(seen.errors[2].text, "Unexpected data was received from the server.");
  EXPECT_TRUE(seen.errors[2].fatal);
  EXPECT_EQ(client->state, kPresenceClosed);
}

// The password reaches no message but the search request (whose format
// carries it), no error text, no callback and not "gp.info"; it is wiped when
// the connection closes.
TEST_F(PresenceFixture, ThePasswordIsKeptNowhere) {
  Start();
  std::vector<std::string> observed;
  // The lines the service gives its observer are kept too, so a password that shows up on that
  // side fails the test as well.
  service.SetObserver([&observed](const std::string& line) { observed.push_back(line); });
  ASSERT_TRUE(Login());
  EXPECT_EQ(client->password, "secret-pass");  // for the retry
  ASSERT_EQ(PresenceGetUserNicks(client, "player@example.com", "secret-pass", true, &RecordNicks, &seen), kPresenceOk);
  service.SetProfileInfo(2001, "\\nick\\Hero\\email\\player@example.com");
  PresenceRequestProfileInfo(client, 2001);
  ASSERT_TRUE(Pump([&] { return PresenceFindProfile(client, 2001) && PresenceFindProfile(client, 2001)->info; }));
  PresenceDisconnect(client);
  EXPECT_TRUE(client->password.empty());  // nothing needs it once disconnected
  // Firewall 7 is refused, but the call was handed a password all the same; that one must not be
  // kept either.
  EXPECT_EQ(PresenceConnect(client, "Hero", "a@b", "other", 7, false, &RecordConnect, &seen), kPresenceBadParameter);
  EXPECT_TRUE(client->password.empty());
  // The client is destroyed before the file is read, so whatever it writes while closing is
  // covered too.
  PresenceDestroy(&client);
  for (const std::string& m : service.Messages()) EXPECT_EQ(m.find("secret-pass"), std::string::npos) << m;
  for (const std::string& line : observed) EXPECT_EQ(line.find("secret-pass"), std::string::npos) << line;
  for (const auto& e : seen.errors) EXPECT_EQ(e.text.find("secret-pass"), std::string::npos);
  const std::string cache = WholeFile(CachePath());
  // Finding the nick shows that the cache was really written; without it the missing password
  // would prove nothing.
  EXPECT_NE(cache.find("nick=Hero"), std::string::npos);
  EXPECT_EQ(cache.find("secret-pass"), std::string::npos);
}

}  // namespace

namespace {

using namespace presencetest;

// The session processes the game's wrapper only while it has work: a login
// pumped that way completes, and a closed connection stops the pumping.
TEST_F(PresenceFixture, TheGameWrapperIsProcessedWhileItHasWork) {
  // This test works on the wrapper's connection, not on the fixture's client, but records into the
  // same seen.
  PresenceClient& game = PresenceClient::Instance();
  ASSERT_TRUE(game.Init(77));
  ASSERT_NE(game.Connection(), nullptr);
  EXPECT_FALSE(game.IsConnected());
  EXPECT_EQ(std::u16string(game.Status()), u"not connected");
  ASSERT_EQ(PresenceConnect(game.Connection(), "Hero", "player@example.com", "secret-pass", 1, false, &RecordConnect,
                            &seen),
            kPresenceOk);
  // The wrapper counts as connected as soon as the attempt has begun, before the login is done.
  // The loop below depends on that.
  EXPECT_TRUE(game.IsConnected());
  // At most 2500 rounds with 2 ms of sleep make about five seconds. The loop also ends when the
  // connection closes, so a failed login does not use up the whole time.
  for (int i = 0; i < 2500 && game.IsConnected() && !game.IsLoggedIn(); ++i) {
    game.Process();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(game.IsLoggedIn());
  EXPECT_EQ(std::u16string(game.Status()), u"logged in");
  ASSERT_EQ(seen.connects.size(), 1u);
  EXPECT_EQ(seen.connects[0].profileId, 2001);
  // The connection is closed directly and not through the wrapper, which must still report the
  // change at once, without another Process call.
  PresenceDisconnect(game.Connection());
  EXPECT_FALSE(game.IsConnected());
}

}  // namespace

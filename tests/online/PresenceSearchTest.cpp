/*
 * Drives nick lookups of the presence client against a local service and checks what reaches the
 * callbacks. A test calls Start(), scripts the service's reply, issues PresenceGetUserNicks and
 * reads the outcome from the fixture's `seen`. With the flag before the callback false, the call
 * returns at once and Pump must run until the callback fires. With it true, the outcome is already
 * recorded when the call returns. `seen` collects everything since its last reset, so cases clear
 * it before looking at entry 0.
 */
#include "tests/online/PresenceTestSupport.h"

namespace {

using namespace presencetest;

// Runs the reply table through non-blocking lookups, then one oversized reply through a blocking
// one. The first case relies on the two nicks the fixture registers for this address.
TEST_F(PresenceFixture, NickLookupReplies) {
  const std::string nick40(40, 'n');
  const struct {
    const char* name;
    std::string reply;  // empty: the service's own answer
    std::vector<std::string> nicks;
  } cases[] = {
      {"the account's nicks", "", {"Hero", "Sidekick"}},
      {"only nr and ndone", "\\nr\\0\\ndone\\\\final\\", {}},
      {"a 40-character nick arrives cut to 30", "\\nr\\1\\nick\\" + nick40 + "\\ndone\\\\final\\", {nick40.substr(0, 30)}},
      {"no ndone", "\\nr\\1\\nick\\a\\final\\", {"a"}},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.SetSearchReply(c.reply);
    // Without this reset the previous case's entry would satisfy the Pump condition at once, and
    // lookups[0] would be the wrong case.
    seen = Recorded{};
    ASSERT_EQ(PresenceGetUserNicks(client, "player@example.com", "secret-pass", false, &RecordNicks, &seen), kPresenceOk);
    ASSERT_TRUE(Pump([&] { return !seen.lookups.empty(); }));
    EXPECT_EQ(seen.lookups[0].result, kPresenceOk);
    EXPECT_EQ(seen.lookups[0].email, "player@example.com");
    EXPECT_EQ(seen.lookups[0].nicks, c.nicks);
    // A reply without ndone still ends as a normal lookup: its nicks are delivered and no error is
    // raised.
    EXPECT_TRUE(seen.errors.empty());
  }
  // Four lookups were started and all have reported, so the client must hold no open search any
  // more.
  EXPECT_EQ(client->searchCount, 0);
  // More than 256 nicks: the first 256 are kept.
  std::string many = "\\nr\\300";
  // Builds nicks n0 to n299, matching the announced count of 300.
  for (int i = 0; i < 300; ++i) many += "\\nick\\n" + std::to_string(i);
  service.SetSearchReply(many + "\\ndone\\\\final\\");
  seen = Recorded{};
  // The blocking form: the next line reads the result without any Pump.
  ASSERT_EQ(PresenceGetUserNicks(client, "player@example.com", "secret-pass", true, &RecordNicks, &seen), kPresenceOk);
  ASSERT_EQ(seen.lookups.size(), 1u);
  ASSERT_EQ(seen.lookups[0].nicks.size(), kPresenceSearchMaxNicks);
  // Numbering starts at 0, so the 256th and last nick kept is n255.
  EXPECT_EQ(seen.lookups[0].nicks.back(), "n255");
}

// Feeds arguments on both sides of the request limits and compares the return value and the error
// text the client keeps. A refused request is judged at the call, so the loop needs no pumping.
TEST_F(PresenceFixture, NickLookupRequestChecks) {
  Start();
  // 38 letters plus the 12 characters of "@example.com" make 50, the longest e-mail accepted here;
  // the next row adds one character and is refused.
  const std::string email50 = std::string(38, 'a') + "@example.com";  // 50 characters
  ASSERT_EQ(email50.size(), 50u);
  // The long password has 31 characters. A backslash separates keys and values in the protocol, so
  // an e-mail or password containing one is refused, as are empty ones and a null password.
  const struct {
    std::string email;
    const char* password;
    bool callback;
    const char* text;  // nullptr: accepted
  } cases[] = {
      {"a@b", "pw", false, "No callback."},
      {email50, "pw", true, nullptr},
      {email50 + "x", "pw", true, "Email too long."},
      {"a@b", "0123456789012345678901234567890", true, "Password too long."},
      {"", "pw", true, "Invalid e-mail."},
      {"a\\b", "pw", true, "Invalid e-mail."},
      {"a@b", "", true, "Invalid password."},
      {"a@b", nullptr, true, "Invalid password."},
      {"a@b", "p\\w\\x", true, "Invalid password."},
  };
  for (const auto& c : cases) {
    // The password stays out of the trace because one row has a null one, which must not be turned
    // into a std::string.
    SCOPED_TRACE(c.email + " " + (c.text ? c.text : "accepted"));
    const PresenceCallback callback = c.callback ? &RecordNicks : nullptr;
    const PresenceResult r = PresenceGetUserNicks(client, c.email.c_str(), c.password, false, callback, &seen);
    if (!c.text) {
      EXPECT_EQ(r, kPresenceOk);
    } else {
      EXPECT_EQ(r, kPresenceBadParameter);
      // The text is read from the client itself, so this check does not depend on the error
      // callback having run.
      EXPECT_EQ(client->errorText, c.text);
    }
  }
  // Capitals go out lower-case.
  seen = Recorded{};
  ASSERT_EQ(PresenceGetUserNicks(client, "PLAYER@Example.com", "secret-pass", true, &RecordNicks, &seen), kPresenceOk);
  // The 50-character lookup accepted in the table was not pumped, so a single entry here also
  // shows that the blocking call has recorded just its own result.
  ASSERT_EQ(seen.lookups.size(), 1u);
  EXPECT_EQ(seen.lookups[0].email, "player@example.com");
  // Two nicks mean that the lower-cased address matched the fixture's account.
  EXPECT_EQ(seen.lookups[0].nicks.size(), 2u);
  ASSERT_TRUE(service.WaitForMessage("\\nicks\\", 1000));
  std::string last;
  // The service may also have received the lookup from the table, so the loop keeps overwriting
  // `last` and ends with the newest message that starts with the nicks key.
  for (const std::string& m : service.Messages())
    if (m.rfind("\\nicks\\", 0) == 0) last = m;
  EXPECT_EQ(PresenceValue(last, "email", 64), "player@example.com");
}

// Checks that a failed lookup is reported twice, once to its own callback and once to the error
// callback, with the same result code. The table separates fatal errors (unreadable replies) from
// the non-fatal ones (an error sent by the server, a connection closed too soon).
TEST_F(PresenceFixture, NickLookupFailures) {
  const struct {
    const char* name;
    std::function<void(services::PresenceService&)> script;
    // `result` is expected in both callbacks, while `code`, `text` and `fatal` belong to the error
    // callback. The size rows go just past their limits: a key of 512 characters against 511, and
    // 1100000 bytes against the 1048576 of 1 MiB.
    int32_t result, code;
    const char* text;
    bool fatal;
  } cases[] = {
      {"unknown key", [](services::PresenceService& s) { s.SetSearchReply("\\nr\\1\\nack\\x\\ndone\\\\final\\"); },
       kPresenceNetworkError, 1, "Error reading from the search server.", true},
      {"first key not nr", [](services::PresenceService& s) { s.SetSearchReply("\\nick\\x\\final\\"); },
       kPresenceNetworkError, 1, "Error reading from the search server.", true},
      {"key over 511", [](services::PresenceService& s) { s.SetSearchReply("\\" + std::string(512, 'k') + "\\v\\final\\"); },
       kPresenceNetworkError, 1, "Parse Error.", true},
      {"no pair", [](services::PresenceService& s) { s.SetSearchReply("garbage\\final\\"); }, kPresenceNetworkError, 1,
       "Parse Error.", true},
      {"server error", [](services::PresenceService& s) { s.SetSearchReply("\\error\\\\err\\551\\errmsg\\Nope.\\final\\"); },
       kPresenceServerError, 551, "Nope.", false},
      {"closed before final", [](services::PresenceService& s) { s.SetSearchCloseEarly(true); }, kPresenceNetworkError,
       3329, "There was an error reading from the server.", false},
      {"reply over 1 MiB", [](services::PresenceService& s) { s.SetSearchReply(std::string(1100000, 'x')); },
       kPresenceNetworkError, 1, "Parse Error.", true},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service for each case keeps a script, such as closing early, from leaking into the
    // next one.
    services::PresenceService fresh;
    ASSERT_TRUE(fresh.Start(0, 0));
    c.script(fresh);
    // Set after Start because the port is known only then. The client was created before this, so
    // the lookup has to read the setting when it is issued.
    OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {"127.0.0.1", fresh.SearchPort()});
    seen = Recorded{};
    // The call itself succeeds even for cases that fail later, because the failure shows up while
    // the reply is being read.
    ASSERT_EQ(PresenceGetUserNicks(client, "player@example.com", "secret-pass", false, &RecordNicks, &seen), kPresenceOk);
    ASSERT_TRUE(Pump([&] { return !seen.lookups.empty(); }));
    EXPECT_EQ(seen.lookups[0].result, c.result);
    EXPECT_TRUE(seen.lookups[0].nicks.empty());
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0].code, c.code);
    EXPECT_EQ(seen.errors[0].text, c.text);
    EXPECT_EQ(seen.errors[0].fatal, c.fatal);
    EXPECT_EQ(seen.errors[0].result, c.result);
  }
}

// Covers the two ways a lookup fails before any reply: nobody listens at the address, or no
// address is set. The first still calls the lookup callback, the second does not.
TEST_F(PresenceFixture, NickLookupRefusedAndUnconfigured) {
  Start();
  const uint16_t port = UnusedPort();
  ASSERT_NE(port, 0);
  OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {"127.0.0.1", port});
  // Being a blocking call, it has delivered both the lookup result and the error by the time it
  // returns.
  ASSERT_EQ(PresenceGetUserNicks(client, "player@example.com", "secret-pass", true, &RecordNicks, &seen),
            kPresenceServerError);
  ASSERT_EQ(seen.lookups.size(), 1u);
  EXPECT_EQ(seen.lookups[0].result, kPresenceServerError);
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.errors[0].code, 3329);
  EXPECT_EQ(seen.errors[0].text, "Could not connect to the search manager.");
  EXPECT_FALSE(seen.errors[0].fatal);
  OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {});
  seen = Recorded{};
  EXPECT_EQ(PresenceGetUserNicks(client, "player@example.com", "secret-pass", false, &RecordNicks, &seen),
            kPresenceNetworkError);
  ASSERT_EQ(seen.errors.size(), 0u);  // queued: reported by the next pass
  // A single pass is enough to deliver the queued error.
  PresenceProcess(client);
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.errors[0].text, "Could not resolve search mananger host name.");
  // The return value and the queued error are the sole signs of this failure; code that waits for
  // the lookup callback here would wait in vain.
  EXPECT_TRUE(seen.lookups.empty());
  // Neither attempt may fall back to the fixture's own service, which is running all along.
  EXPECT_EQ(service.SearchConnections(), 0u);
}

// Lookups run side by side, before and after logging in, and a failed one
// does not end the login.
TEST_F(PresenceFixture, LookupsAtOnceLoggedInOrNot) {
  // This account has one nick against the other's two, so the counts reveal an answer delivered to
  // the wrong lookup.
  service.AddAccount("other@example.com", "pw2", "Lone", 5, 6);
  Start();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "logged in" : "not logged in");
    // Clears the lookups but not the errors, so the final check on errors covers both rounds and
    // the login between them.
    seen.lookups.clear();
    ASSERT_EQ(PresenceGetUserNicks(client, "player@example.com", "secret-pass", false, &RecordNicks, &seen), kPresenceOk);
    ASSERT_EQ(PresenceGetUserNicks(client, "other@example.com", "pw2", false, &RecordNicks, &seen), kPresenceOk);
    // Nothing has been pumped yet, so both searches are still open at the same time.
    EXPECT_EQ(client->searchCount, 2);
    ASSERT_TRUE(Pump([&] { return seen.lookups.size() == 2; }));
    // The answers may arrive in either order, so each is matched by its e-mail and not by its
    // position.
    for (const auto& l : seen.lookups) {
      EXPECT_EQ(l.result, kPresenceOk);
      EXPECT_EQ(l.nicks.size(), l.email == "other@example.com" ? 1u : 2u);
    }
    if (round == 0) {
      ASSERT_TRUE(Login());
    }
  }
  EXPECT_EQ(client->state, kPresenceLoggedIn);
  EXPECT_TRUE(seen.errors.empty());
}

}  // namespace

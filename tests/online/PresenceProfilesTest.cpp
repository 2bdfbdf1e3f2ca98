/*
 * Follows profile records from a server reply into the client's buckets, out to the cache file and
 * back. Starting a client loads the file at CachePath() and destroying one writes it, unless
 * infoCache has been switched off. The cache tests therefore work in rounds: write a file or fill
 * records, start or destroy, then look at the other side. Birthday checks and bucket growth are
 * tested apart from that, without a service.
 */
#include "tests/foundation/FileSizeLimit.h"
#include "tests/online/PresenceTestSupport.h"

namespace {

using namespace presencetest;

TEST(PresenceProfilesTest, Birthdays) {
  // The range ends on 6 June 2079, so the 7th is refused, and so is July 2079 without a day. A day
  // of 0 leaves the day open, and a month of 0 is accepted if the day is 0 too: 0.5.2079 and
  // 0.0.1950 pass, 5.0.2000 fails. 1900 is no leap year, as it divides by 100 but not by 400; 2000
  // is one.
  const struct {
    int32_t day, month, year;
    bool valid;
  } cases[] = {
      {0, 0, 0, true},      {29, 2, 2000, true},  {6, 6, 2079, true},    {29, 2, 1900, false},
      {7, 6, 2079, false},  {31, 4, 1999, false}, {28, 2, 1999, true},   {29, 2, 2004, true},
      {29, 2, 2003, false}, {31, 12, 1900, true}, {1, 1, 1899, false},   {0, 7, 2079, false},
      {0, 5, 2079, true},   {5, 0, 2000, false},  {0, 13, 2000, false},  {-1, 1, 2000, false},
      {1, -1, 2000, false}, {32, 1, 2000, false}, {0, 0, 1950, true},    {31, 6, 2000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PresenceBirthdayValid(c.day, c.month, c.year), c.valid) << c.day << "." << c.month << "." << c.year;
}

// Records of one bucket are found by id however the bucket grew.
TEST(PresenceProfilesTest, BucketsGrowAndRecordsAreFoundById) {
  PresenceConnection c;
  // Ids of 0 and below get no record, and the count of 21 further down shows that they left
  // nothing behind.
  EXPECT_EQ(PresenceGetProfile(&c, 0), nullptr);
  EXPECT_EQ(PresenceGetProfile(&c, -5), nullptr);
  // Ids that are 32 apart share a bucket: 1, 33, 65 and so on up to 609 all leave remainder 1 and
  // go to buckets[1]. The user id follows i, so profile 65 (i = 2) has 102.
  for (int32_t i = 0; i < 20; ++i) PresenceGetProfile(&c, 1 + 32 * i)->userId = 100 + i;
  PresenceGetProfile(&c, 1 + 32 * 60000000);  // another id of the same bucket, far off
  EXPECT_EQ(c.profiles.count, 21);
  EXPECT_EQ(c.profiles.buckets[1].size(), 21u);
  // Capacity comes in steps of four, so 21 records need room for at least 24.
  EXPECT_EQ(c.profiles.buckets[1].capacity() % 4, 0u);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(PresenceFindProfile(&c, 1 + 32 * i)->userId, 100 + i);
  PresenceRemoveProfile(&c, 33);
  EXPECT_EQ(PresenceFindProfile(&c, 33), nullptr);
  // Removing 33 must leave the other records of the bucket within reach, whichever way the gap is
  // closed.
  EXPECT_EQ(PresenceFindProfile(&c, 65)->userId, 102);
  EXPECT_EQ(c.profiles.count, 20);
  // Records with nothing but a user id go when the buddy data is cleared.
  PresenceGetProfile(&c, 65)->info = std::make_unique<PresenceProfileInfo>();
  // Of the 20 records left, 65 is the one with info and stays; the other 19 hold a user id alone
  // and go.
  PresenceClearBuddyData(&c);
  EXPECT_EQ(c.profiles.count, 1);
  EXPECT_NE(PresenceFindProfile(&c, 65), nullptr);
}

TEST_F(PresenceFixture, ProfileInformationReply) {
  Start();
  ASSERT_TRUE(Login());
  // The day is in the top byte, the month in the next and the year in the low 16 bits, here 29
  // February 2000.
  const uint32_t birthday = (29u << 24) | (2u << 16) | 2000u;
  // Some values are longer than their fields: the nick of 40 letters is cut to 30, the zip code of
  // 14 digits to 10 and the country code GBR to GB.
  service.SetProfileInfo(3003, "\\nick\\" + std::string(40, 'N') + "\\email\\x@y.z\\firstname\\Ann\\icquin\\123"
                               "\\zipcode\\12345678901234\\countrycode\\GBR\\lon\\1.5\\lat\\-2\\loc\\Here"
                               "\\birthday\\" + std::to_string(birthday) + "\\sex\\1\\aim\\aimer\\conn\\3\\i1\\9");
  // 31 April doesn't exist, so this reply is turned down as a whole, its good nick included.
  service.SetProfileInfo(3004, "\\nick\\Bad\\birthday\\" + std::to_string((31u << 24) | (4u << 16) | 1999u));
  // A sex of 7 is no known value and 99999999999 doesn't fit an int32_t, so both fields fall back
  // to their defaults while the rest of the reply is kept.
  service.SetProfileInfo(3005, "\\nick\\Plain\\sex\\7\\icquin\\99999999999");
  for (int32_t id : {3003, 3004, 3005}) PresenceRequestProfileInfo(client, id);
  ASSERT_TRUE(Pump([&] { return client->operations.empty(); }));
  const PresenceProfile* p = PresenceFindProfile(client, 3003);
  ASSERT_TRUE(p && p->info);
  const PresenceProfileInfo& i = *p->info;
  EXPECT_EQ(i.nick, std::string(30, 'N'));
  EXPECT_EQ(i.email, "x@y.z");
  EXPECT_EQ(i.firstName, "Ann");
  EXPECT_EQ(i.lastName, "");
  EXPECT_EQ(i.icq, 123);
  EXPECT_EQ(i.zipCode, "1234567890");
  EXPECT_EQ(i.countryCode, "GB");
  EXPECT_FLOAT_EQ(i.longitude, 1.5f);
  EXPECT_FLOAT_EQ(i.latitude, -2.0f);
  EXPECT_EQ(i.place, "Here");
  EXPECT_EQ(i.birthDay, 29);
  EXPECT_EQ(i.birthMonth, 2);
  EXPECT_EQ(i.birthYear, 2000);
  EXPECT_EQ(i.sex, PresenceProfileInfo::kFemale);
  EXPECT_EQ(i.publicMask, -1);
  EXPECT_EQ(i.aimName, "aimer");
  EXPECT_EQ(i.connectionType, 3);
  EXPECT_EQ(i.interests1, 9);
  EXPECT_EQ(i.picture, 0);
  // The signature is kept in the record itself, not in its info.
  EXPECT_EQ(p->peerSignature.size(), 32u);
  // An invalid birthday fills nothing.
  const PresenceProfile* bad = PresenceFindProfile(client, 3004);
  EXPECT_TRUE(!bad || !bad->info);
  // Defaults for what is missing or no i32.
  const PresenceProfile* plain = PresenceFindProfile(client, 3005);
  ASSERT_TRUE(plain && plain->info);
  EXPECT_EQ(plain->info->sex, PresenceProfileInfo::kNotStated);
  EXPECT_EQ(plain->info->icq, -1);
  // The bad birthday leaves its text in errorText without reaching the error callback.
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_EQ(client->errorText, "Invalid date.");
  // No such profile: a server error for the operation, the connection stays.
  PresenceRequestProfileInfo(client, 9999);
  ASSERT_TRUE(Pump([&] { return !seen.errors.empty(); }));
  EXPECT_EQ(seen.errors[0].result, kPresenceServerError);
  EXPECT_EQ(client->state, kPresenceLoggedIn);
  // A reply that is no "\pi\" is fatal.
  service.SendToAll("\\xx\\\\profileid\\1\\sig\\s\\id\\" + std::to_string(client->nextOperationId) + "\\final\\");
  // The odd reply was sent ahead of this request and carries the id the request is about to take,
  // so the client matches it to this operation before the service's own answer.
  PresenceRequestProfileInfo(client, 3003);
  ASSERT_TRUE(Pump([&] { return client->state == kPresenceClosed; }));
  EXPECT_EQ(seen.errors.back().text, "Unexpected data was received from the server.");
}

TEST_F(PresenceFixture, InfoCacheRoundTrip) {
  Start();
  PresenceProfile* p = PresenceGetProfile(client, 2001);
  p->userId = 1001;
  p->info = std::make_unique<PresenceProfileInfo>();
  p->info->nick = "Hero";
  p->info->email = "player@example.com";
  // The value ends at the line break when written. Otherwise "Injected" would become a line of its
  // own in the cache file.
  p->info->firstName = "An\nInjected";
  p->info->sex = PresenceProfileInfo::kFemale;
  p->info->birthDay = 6, p->info->birthMonth = 6, p->info->birthYear = 2079;
  p->info->icq = 42;
  p->info->childCount = 3;
  p->info->place = "not stored";
  PresenceGetProfile(client, 2002)->userId = 1002;  // a user id alone: dropped with the buddy data at logout
  PresenceGetProfile(client, 33)->info = std::make_unique<PresenceProfileInfo>();
  PresenceFindProfile(client, 33)->info->sex = PresenceProfileInfo::kMale;
  PresenceDestroy(&client);
  const std::string text = WholeFile(CachePath());
  EXPECT_EQ(text.rfind("2\n", 0), 0u);
  EXPECT_NE(text.find("[2001]\nuserid=1001\nvalid=1\nnick=Hero\nemail=player@example.com\nfirstname=An\n"),
            std::string::npos);
  EXPECT_NE(text.find("sex=Female\n"), std::string::npos);
  EXPECT_NE(text.find("sex=Male\n"), std::string::npos);
  EXPECT_EQ(text.find("[2002]"), std::string::npos);
  EXPECT_EQ(text.find("Injected"), std::string::npos);
  {
    // A section with a user id alone is accepted on loading, though the logout above wrote none.
    // With 2001 and 33 that makes the three records counted below.
    std::ofstream out(CachePath(), std::ios::app);
    out << "[2002]\nuserid=1002\n\n";
  }
  Start();
  EXPECT_EQ(client->profiles.count, 3);
  const PresenceProfile* back = PresenceFindProfile(client, 2001);
  ASSERT_TRUE(back && back->info);
  EXPECT_EQ(back->userId, 1001);
  EXPECT_EQ(back->info->sex, PresenceProfileInfo::kFemale);
  EXPECT_EQ(back->info->birthYear, 2079);
  EXPECT_EQ(back->info->icq, 42);
  EXPECT_EQ(back->info->childCount, 3);
  EXPECT_EQ(back->info->place, "");
  const PresenceProfile* idOnly = PresenceFindProfile(client, 2002);
  ASSERT_NE(idOnly, nullptr);
  EXPECT_EQ(idOnly->userId, 1002);
  EXPECT_FALSE(idOnly->info);
  EXPECT_EQ(PresenceFindProfile(client, 33)->info->sex, PresenceProfileInfo::kMale);
  // Nick and e-mail both have to match, and the result is the loaded record itself, not a copy.
  EXPECT_EQ(PresenceFindCachedLogin(client, "Hero", "player@example.com"), back);
  EXPECT_EQ(PresenceFindCachedLogin(client, "Hero", "other@example.com"), nullptr);
  // The login sends the cached ids.
  ASSERT_TRUE(Login());
  EXPECT_EQ(PresenceValue(Received("\\login\\"), "userid", 16), "1001");
  EXPECT_EQ(PresenceValue(Received("\\login\\"), "profileid", 16), "2001");
}

TEST_F(PresenceFixture, CorruptCacheFilesLoadCleanly) {
  // The nick line is far too long, and a normal line follows it to show that reading picks up
  // again at the next line.
  const std::string longLine = "nick=" + std::string(2000, 'q') + "\nuserid=5\n";
  // count is the number of records that must be left after loading. An unusable id drops its
  // section, while a bad value costs that field alone: section 8 stays although neither of its
  // numbers can be read. The binary case gives its length of 28 because the text has zero bytes
  // inside, and that length takes in the literal's closing zero.
  const struct {
    const char* name;
    std::string text;
    int32_t count;
  } cases[] = {
      {"format 1", "1\n[5]\nuserid=3\n", 0},
      {"format 12", "12\n[5]\nuserid=3\n", 0},
      {"no format", "[5]\nuserid=3\n", 0},
      {"empty", "", 0},
      {"ids 0, negative, none, outside i32", "2\n[0]\nuserid=1\n[-4]\nuserid=1\n[]\nuserid=1\n[x]\n[9999999999]\n", 0},
      {"no closing bracket", "2\n[7\nuserid=1\n", 0},
      {"long line cut, its rest skipped", "2\n[7]\nvalid=1\n" + longLine, 1},
      {"bad numbers keep defaults", "2\n[8]\nvalid=1\nicquin=abc\nbirthyear=99999999999\n", 1},
      {"no newline at the end", "2\n[9]\nuserid=4", 1},
      {"binary", std::string("2\n[3]\nvalid=1\nnick=\0\xff\x01=\n\0[\0", 28), 1},
      {"CR LF lines", "2\r\n[4]\r\nvalid=1\r\nnick=W\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Binary mode keeps the zero bytes and the CR LF pairs as the case has them.
      std::ofstream out(CachePath(), std::ios::binary);
      out << c.text;
    }
    Start();
    EXPECT_EQ(client->profiles.count, c.count);
    client->infoCache = false;  // keeps the file as the case wrote it
    PresenceDestroy(&client);
  }
  // Loads what the last case left on disk, so the CR LF case has to stay at the end of the table.
  // The nick must come back as W without the carriage return.
  Start();
  const PresenceProfile* w = PresenceFindProfile(client, 4);
  ASSERT_TRUE(w && w->info);
  EXPECT_EQ(w->info->nick, "W");
  PresenceDestroy(&client);
  {
    std::ofstream out(CachePath());
    out << "2\n[7]\nvalid=1\n" << longLine;
  }
  Start();
  const PresenceProfile* cut = PresenceFindProfile(client, 7);
  ASSERT_TRUE(cut && cut->info);
  // The nick is cut to 30 letters, and user id 5 shows that the rest of the long line was skipped
  // without losing the line after it.
  EXPECT_EQ(cut->info->nick, std::string(30, 'q'));
  EXPECT_EQ(cut->userId, 5);
  // At most 4096 records.
  client->infoCache = false;
  PresenceDestroy(&client);
  {
    std::ofstream out(CachePath());
    out << "2\n";
    // 5000 sections are more than the limit, so loading has to stop taking records on the way
    // instead of refusing the file.
    for (int i = 1; i <= 5000; ++i) out << "[" << i << "]\nuserid=1\n\n";
  }
  Start();
  EXPECT_EQ(client->profiles.count, kPresenceInfoCacheMaxRecords);
}

TEST_F(PresenceFixture, AnAbandonedCacheWriteKeepsTheOldFile) {
  {
    std::ofstream out(CachePath());
    out << "2\n[5]\nuserid=3\n\n";
  }
  Start();
  // 199 records with nicks make a text far longer than the 64 bytes allowed below, so the write is
  // bound to fail partway.
  for (int32_t id = 1; id < 200; ++id) {
    PresenceGetProfile(client, id)->info = std::make_unique<PresenceProfileInfo>();
    PresenceFindProfile(client, id)->info->nick = "nick" + std::to_string(id);
  }
  {
    // The block confines the limit to this one write.
    FileSizeLimit limit(64);
    EXPECT_FALSE(PresenceWriteInfoCache(client, CachePath()));
  }
  EXPECT_EQ(WholeFile(CachePath()), "2\n[5]\nuserid=3\n\n");
  // One regular file means that the failed write left no partial file beside the old cache.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  client->infoCache = false;
}

}  // namespace

/*
 * Plays a buddy who sends files to the client and checks the events, the answering frames and the
 * files on disk. Ready() brings up the listening client and an authenticated peer `b`. A transfer
 * then runs from an offer through begin, data and end frames for each file to the finished event.
 * Frames and offers are matched by a key string, and files inside a transfer are taken in index
 * order. The tests send frames from `b`, pump with Until() and then look at `buddy`, the client's
 * transfer list and its temporary folder.
 */
#include "online/PresenceTransfers.h"

#include "platform/Md5.h"
#include "tests/online/PresenceBuddyTestSupport.h"

namespace {

using namespace presencetest;
using Files = std::vector<std::pair<std::string, std::string>>;

// Backslashes become slashes first and the checks run on the outcome. So "..\x" is refused as
// "../x", and a name with two backslashes in a row is refused like "a//b". A trailing slash is
// fine, since it marks a directory. The longest name accepted has 259 characters.
TEST(PresenceTransferNameTest, NamesAreCheckedAfterBackslashesTurn) {
  const struct {
    std::string offered;
    bool ok;
  } cases[] = {
      {"./a", false},       {"a:b", false},     {"a//b", false}, {"/a", false},
      {"a.", false},        {"..\\x", false},   {"a\\..\\b", false}, {"a\nb", false},
      {"a\tb", false},      {"a*b", false},     {"a\\\\b", false}, {"", false},
      {std::string(260, 'n'), false},           {std::string(259, 'n'), true},
      {"dir\\", true},      {"dir\\f", true},   {"maps/a.map", true},
  };
  for (const auto& k : cases) {
    std::string name;
    EXPECT_EQ(PresenceTransferNameValid(k.offered, name), k.ok) << k.offered;
    // The rewritten name is looked at only for accepted input; the test expects nothing of it
    // after a refusal.
    if (k.ok) {
      EXPECT_EQ(name.find('\\'), std::string::npos);
    }
  }
}

class TransferFixture : public BuddyFixture {
 protected:
  void Ready(bool transfers = true) {
    StartListening(transfers);
    ASSERT_TRUE(Authenticate(b));
    // Authentication is seen from b's side, so this also waits until the client lists the buddy as
    // a connected peer. Frames are sent only after that.
    ASSERT_TRUE(PumpAll([&] { return ConnectedPeer(client, kBuddy) != nullptr; }));
  }
  // The next frame the buddy receives.
  services::PresenceBuddyClient::Frame NextFrame(services::PresenceBuddyClient& from) {
    services::PresenceBuddyClient::Frame f;
    // A function that returns a value cannot use ASSERT. On a timeout the frame comes back
    // unfilled and the caller's comparisons fail as well.
    EXPECT_TRUE(PumpAll([&] { return from.TakeFrame(f); }));
    return f;
  }
  // Counts events since the start of the test, as the tests do not clear them. Waiting for a
  // second event of the same kind therefore needs count 2.
  bool Until(int32_t event, size_t count = 1) {
    return PumpAll([&] { return buddy.Count(event) >= count; });
  }
  // Lists what is on disk at the moment, partial files included, so an empty result shows that a
  // broken file was cleaned up.
  std::vector<std::string> TempFiles() const { return FolderEntries(client->transferFolder); }

  services::PresenceBuddyClient b;
};

TEST_F(TransferFixture, WithoutACallbackEveryOfferIsRefused) {
  Ready(false);
  b.Offer("1 2 3", {{"a.txt", "abc"}});
  const auto f = NextFrame(b);
  EXPECT_EQ(f.type, kPresenceTransferReply);
  // The refusal carries the key of the offer, which is how the sender knows which offer it
  // answers.
  EXPECT_EQ(f.key, "1 2 3");
  EXPECT_EQ(f.data, "\\version\\1\\result\\2");
  // A refused offer leaves neither a transfer nor an event behind.
  EXPECT_TRUE(client->transfers.empty());
  EXPECT_TRUE(buddy.events.empty());
}

TEST_F(TransferFixture, AMegabyteFileArrivesWholeInAnOwnerOnlyFile) {
  Ready();
  std::string content(1000000, 0);
  // Gives 0, 221, 187 for the first three bytes, and every byte value turns up in the file. Zeros
  // and backslashes among them show that file data is taken by length and not parsed as text.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char((i * 7919) >> 3);
  b.Offer("5 6 7", {{"maps/big.bin", content}, {"maps/", ""}});
  ASSERT_TRUE(Until(kPresenceTransferOffered));
  EXPECT_EQ(buddy.events[0].number, 2);
  EXPECT_EQ(buddy.events[0].text, "take these");
  b.SendFile("5 6 7", 0, content, 65536);
  ASSERT_TRUE(Until(kPresenceTransferFileVerified));
  // A directory has no bytes, so an end frame without a begin frame completes it.
  b.SendFrame(kPresenceTransferFileEnd, "\\file\\1", "5 6 7");  // the directory entry
  ASSERT_TRUE(Until(kPresenceTransferFinished));
  std::vector<int32_t> order;
  for (const auto& e : buddy.events)
    if (order.empty() || order.back() != e.event) order.push_back(e.event);
  EXPECT_EQ(order, (std::vector<int32_t>{kPresenceTransferOffered, kPresenceTransferFileBegins,
                                         kPresenceTransferProgress, kPresenceTransferFileVerified,
                                         kPresenceTransferDirectoryDone, kPresenceTransferFinished}));
  // Progress reports the bytes received so far, so the last report equals the file size.
  EXPECT_EQ(buddy.Last(kPresenceTransferProgress)->number, int64_t(content.size()));
  EXPECT_TRUE(client->transfers.empty());  // over once its last event is queued
  const auto files = TempFiles();
  // The directory entry puts nothing into the folder; the one file is the content of entry 0.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("/gpt_0_0_"), std::string::npos);
  EXPECT_EQ(WholeFile(files[0]), content);
  EXPECT_EQ(ModeOf(files[0]), 0600u);
  EXPECT_EQ(ModeOf(client->transferFolder), 0700u);
  EXPECT_EQ(client->transferFolder.rfind(dir_.string() + "/", 0), 0u);  // under TMPDIR
}

TEST_F(TransferFixture, AnMd5MismatchLeavesNoFile) {
  Ready();
  b.Offer("1 1 1", {{"a.txt", "hello"}});
  // The digest sent along does not belong to "hello", so all the bytes arrive and the check at the
  // end fails.
  b.SendFile("1 1 1", 0, "hello", 2, std::string(32, '0'));
  ASSERT_TRUE(Until(kPresenceTransferFileFailed));
  EXPECT_EQ(buddy.Last(kPresenceTransferFileFailed)->number, kPresenceFileMd5Mismatch);
  // A failed file does not abort the transfer: as the last file it still leads to the finished
  // event.
  EXPECT_TRUE(Until(kPresenceTransferFinished));
  EXPECT_TRUE(TempFiles().empty());
}

// Walks through four files of which only the second is received. A skip for the current file acts
// at once, a skip for a later one is remembered until its turn, and one for an earlier file is
// rejected.
TEST_F(TransferFixture, SkipsAtTheCurrentAndALaterIndex) {
  Ready();
  const std::string key = "2 3 4";
  b.Offer(key, {{"a", "aaaa"}, {"b", "bb"}, {"c", "c"}, {"d", "d"}});
  ASSERT_TRUE(Until(kPresenceTransferOffered));
  // File 0 begins and is skipped with reason 0; file 2 is marked with reason 2
  // and file 3 with reason 1 before their turn.
  b.SendFrame(kPresenceTransferFileBegin, "\\file\\0\\size\\4\\mtime\\1", key);
  // Two of four bytes, so that a partial file exists when the skip comes.
  b.SendFrame(kPresenceTransferFileData, "aa", key);
  b.SendFrame(kPresenceTransferSkip, "\\file\\0\\reason\\0", key);
  b.SendFrame(kPresenceTransferSkip, "\\file\\2\\reason\\2", key);
  b.SendFrame(kPresenceTransferSkip, "\\file\\3\\reason\\1", key);
  ASSERT_TRUE(Until(kPresenceTransferFileFailed));
  EXPECT_EQ(buddy.Last(kPresenceTransferFileFailed)->number, kPresenceFileSkippedByOther);
  EXPECT_TRUE(TempFiles().empty());  // the partial file went with the skip
  // An earlier index is rejected.
  b.SendFrame(kPresenceTransferSkip, "\\file\\0\\reason\\2", key);
  // The rejected frame does not end the transfer; file 1 is still accepted afterwards.
  ASSERT_TRUE(Until(kPresenceTransferRejected));
  b.SendFile(key, 1, "bb");
  // With file 1 verified, the marks on 2 and 3 settle those files without another frame, which
  // finishes the transfer.
  ASSERT_TRUE(Until(kPresenceTransferFinished));
  EXPECT_EQ(buddy.Count(kPresenceTransferFileVerified), 1u);
  ASSERT_EQ(buddy.Count(kPresenceTransferFileSkipped), 1u);
  // Reason 2 gives the skipped event, while reason 1 on file 3 gives a failed event with "not
  // written". Reason 0 on file 0 gave a failed event too, with "skipped by other".
  EXPECT_EQ(buddy.Last(kPresenceTransferFileSkipped)->file, 2);
  EXPECT_EQ(buddy.Last(kPresenceTransferFileFailed)->file, 3);
  EXPECT_EQ(buddy.Last(kPresenceTransferFileFailed)->number, kPresenceFileNotWritten);
  EXPECT_EQ(TempFiles().size(), 1u);
}

TEST_F(TransferFixture, DataPastTheAnnouncedSizeFailsTheFile) {
  Ready();
  b.Offer("9 9 9", {{"a", "abc"}, {"b", "x"}});
  b.SendFrame(kPresenceTransferFileBegin, "\\file\\0\\size\\3\\mtime\\1", "9 9 9");
  // Four bytes against an announced size of 3. The file fails on this frame, without waiting for
  // an end frame.
  b.SendFrame(kPresenceTransferFileData, "abcd", "9 9 9");
  ASSERT_TRUE(Until(kPresenceTransferFileFailed));
  EXPECT_EQ(buddy.Last(kPresenceTransferFileFailed)->number, kPresenceFileNotWritten);
  const auto skip = NextFrame(b);
  EXPECT_EQ(skip.type, kPresenceTransferSkip);
  // The client tells the sender to skip the file, using the same reason 1 that it reads as "not
  // written" when it receives it.
  EXPECT_EQ(skip.data, "\\file\\0\\reason\\1");
  EXPECT_TRUE(TempFiles().empty());
  // The transfer goes on with the next file.
  b.SendFile("9 9 9", 1, "x");
  EXPECT_TRUE(Until(kPresenceTransferFinished));
}

TEST_F(TransferFixture, OffersAndIndicesOutsideTheirBoundsAreRefused) {
  Ready();
  // Takes one frame from b's queue per call, so there must be one call for each refused offer, in
  // order. An offer that is let through puts no frame there by itself.
  const auto refused = [&](const std::string& key) {
    const auto f = NextFrame(b);
    return f.type == kPresenceTransferReply && f.key == key && f.data == "\\version\\1\\result\\2";
  };
  b.Offer("1 0 0", {{"a", "a"}});
  ASSERT_TRUE(Until(kPresenceTransferOffered));
  b.Offer("1 0 0", {{"b", "b"}});  // the key is in use on this peer
  EXPECT_TRUE(refused("1 0 0"));
  b.Offer("2 0 0", {{"a:b", "b"}});  // one bad name spoils the offer
  EXPECT_TRUE(refused("2 0 0"));
  b.SendFrame(kPresenceTransferOffer, "\\version\\1\\num\\1025", "3 0 0");
  EXPECT_TRUE(refused("3 0 0"));
  b.SendFrame(kPresenceTransferOffer, "\\version\\1\\num\\1\\name0\\a\\size0\\-1\\mtime0\\1", "4 0 0");
  EXPECT_TRUE(refused("4 0 0"));
  // Keys 5 to 11 are seven transfers, which with "1 0 0" makes eight open ones.
  for (int i = 5; i < 12; ++i) b.Offer(std::to_string(i) + " 0 0", {{"a", "a"}});
  // The refused offers raised no event, so the eight counted here are exactly the open transfers.
  ASSERT_TRUE(Until(kPresenceTransferOffered, 8));
  b.Offer("12 0 0", {{"a", "a"}});  // a ninth open transfer on one peer
  EXPECT_TRUE(refused("12 0 0"));
  EXPECT_EQ(client->transfers.size(), 8u);
  // A file index that is not the next one.
  b.SendFrame(kPresenceTransferFileBegin, "\\file\\5\\size\\1\\mtime\\1", "1 0 0");
  // Transfer "1 0 0" has one file and waits for index 0. Index 5 is reported as rejected, and no
  // file is created.
  ASSERT_TRUE(Until(kPresenceTransferRejected));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(TransferFixture, CancelAndALostConnectionDeleteThePartialFile) {
  Ready();
  b.Offer("1 2 3", {{"a", "abcdef"}});
  b.SendFrame(kPresenceTransferFileBegin, "\\file\\0\\size\\6\\mtime\\1", "1 2 3");
  b.SendFrame(kPresenceTransferFileData, "abc", "1 2 3");
  ASSERT_TRUE(Until(kPresenceTransferProgress));
  // Three of six bytes have arrived, so there is a partial file for the cancel to delete.
  EXPECT_EQ(TempFiles().size(), 1u);
  b.SendFrame(kPresenceTransferCancel, "", "1 2 3");
  ASSERT_TRUE(Until(kPresenceTransferCancelled));
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(client->transfers.empty());

  b.Offer("4 5 6", {{"a", "abcdef"}});
  b.SendFrame(kPresenceTransferFileBegin, "\\file\\0\\size\\6\\mtime\\1", "4 5 6");
  b.SendFrame(kPresenceTransferFileData, "abc", "4 5 6");
  // The first transfer already raised one progress event, so a count of 1 would be met before the
  // new data arrives.
  ASSERT_TRUE(Until(kPresenceTransferProgress, 2));
  EXPECT_EQ(TempFiles().size(), 1u);
  // This time the connection goes away without a cancel frame. The event differs, but the file and
  // the transfer must vanish all the same.
  b.ClosePeer();
  ASSERT_TRUE(Until(kPresenceTransferLost));
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(client->transfers.empty());
}

TEST_F(TransferFixture, ClosingOnePeerSparesAnothersTransfer) {
  Ready();
  services::PresenceBuddyClient pal;
  ASSERT_TRUE(Authenticate(pal, "Pal", "pal@example.com", "pal-pass"));
  b.Offer("1 1 1", {{"a", "abc"}});
  pal.Offer("1 1 1", {{"p", "pal's"}});  // the same key on another peer is another transfer
  ASSERT_TRUE(Until(kPresenceTransferOffered, 2));
  b.SendFrame(kPresenceTransferFileBegin, "\\file\\0\\size\\3\\mtime\\1", "1 1 1");
  // Waits until the file has begun, so that b's transfer is under way when its peer closes.
  ASSERT_TRUE(Until(kPresenceTransferFileBegins));
  b.ClosePeer();
  ASSERT_TRUE(Until(kPresenceTransferLost));
  EXPECT_EQ(buddy.Count(kPresenceTransferLost), 1u);
  ASSERT_EQ(client->transfers.size(), 1u);
  // The surviving transfer must still point at its own peer, or the data that follows could not
  // finish it.
  EXPECT_NE(client->transfers[0]->peer, nullptr);
  pal.SendFile("1 1 1", 0, "pal's");
  ASSERT_TRUE(Until(kPresenceTransferFinished));
  EXPECT_EQ(buddy.Count(kPresenceTransferLost), 1u);
  // Transfers are numbered from 0, so Pal's is 1. It keeps that number after b's has been removed.
  EXPECT_EQ(buddy.Last(kPresenceTransferFinished)->transfer, 1);
}

}  // namespace

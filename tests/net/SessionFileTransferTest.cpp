/*
 * Runs file transfers between a hosting session and one joiner inside a single process, over real
 * sockets and a shared clock. A transfer starts with an offer the joiner sees as event 17;
 * accepting it gives the host event 18 and refusing gives 19. Completion shows as 20 on the
 * receiver and 21 on the sender, and an abort as 22 on both sides. Tests pump the mesh until the
 * wanted event is recorded, then compare files and transfer counts. Connect has to run before the
 * other helpers, because it sets the two peers they use. The last test skips the sender and
 * injects raw messages into the joiner.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/Z_String.h"
#include "net/Z_DataGramFilter.h"
#include "net/Z_SessionTransfer.h"
#include "tests/net/SessionTestSupport.h"

using namespace nettest;
namespace fs = std::filesystem;

namespace {
Z_String EnginePath(const fs::path& p) {
  Z_String s;
  s = p.string().c_str();
  return s;
}

// Relies on the exit status of cmp, which is 0 only for identical content, so a missing file
// counts as different. The paths are wrapped in single quotes and must not contain one themselves.
bool SameFiles(const fs::path& a, const fs::path& b) {
  return std::system(("cmp -s '" + a.string() + "' '" + b.string() + "'").c_str()) == 0;
}
}  // namespace

// A host sending to one joiner, with a folder of its own for sources and
// received files.
struct SessionFileTransferTest : ::testing::Test {
  SessionMesh mesh;
  // Both pointers stay null until Connect and then refer to peers held by the mesh, so nothing
  // here deletes them.
  SessionPeer* host = nullptr;
  SessionPeer* joiner = nullptr;
  fs::path folder;

  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folders.
    folder = fs::temp_directory_path() / ("vorns-transfer-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "in");
  }
  void TearDown() override { fs::remove_all(folder); }

  void Connect(const Z_DataGramFilterSettings* filter = nullptr) {
    host = &mesh.Add();
    // The filter goes in before Host and Join, so the joining handshake already passes through it
    // and not just the file data.
    if (filter) host->session.GetPumper()->Socket()->InstallTestFilter(filter);
    ASSERT_TRUE(host->Host());
    joiner = &mesh.Add();
    if (filter) joiner->session.GetPumper()->Socket()->InstallTestFilter(filter);
    ASSERT_TRUE(joiner->Join(*host, "j"));
    ASSERT_TRUE(mesh.PumpUntil([&] { return joiner->session.GetState() == Z_Session::kInSession; }, 20000, 20));
    mesh.Pump(6);
  }
  fs::path Source(const std::string& name, size_t size) {
    const fs::path p = folder / name;
    std::ofstream out(p, std::ios::binary);
    // A fixed seed makes the content repeatable. The byte comes from bits 16 to 23 because the low
    // bits of such a generator repeat after a few steps; the first x is 3554416254, which gives
    // byte 220.
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      out.put(char(x >> 16));
    }
    // Leaving the function closes the stream and flushes it, so the file has its full size before
    // anyone offers it.
    return p;
  }
  // Offers a file to the joiner and answers with the id the joiner saw.
  uint32_t Offer(const fs::path& source, uint32_t userValue = 0) {
    // Earlier offers of the same test remain in the event list, so the wait is for growth: a
    // second offer waits for two entries.
    const size_t before = joiner->Of(17).size();
    EXPECT_TRUE(host->session.SendFile(1, EnginePath(source), userValue));
    EXPECT_TRUE(mesh.PumpUntil([&] { return joiner->Of(17).size() > before; }, 200, 5));
    // For transfer events the player field carries the transfer id. With no offer seen the result
    // is 0.
    return joiner->Of(17).empty() ? 0 : uint32_t(joiner->Of(17).back().player);
  }
  // Accepts an offer into the joiner's folder.
  bool Accept(uint32_t id, const std::string& name) {
    Z_SessionTransfer* t = joiner->session.GetFile(id);
    if (!t) return false;
    // The offered path is just the bare file name, so the target must be set before AcceptFile.
    t->path = EnginePath(folder / "in" / name);
    return joiner->session.AcceptFile(id);
  }
  // Lists whatever lies in the receiving folder, partial files included, so an empty result shows
  // that an abort left nothing behind. Directory order is unspecified; sort before comparing more
  // than one name.
  std::vector<fs::path> Received() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder / "in")) out.push_back(e.path().filename());
    return out;
  }
  // Taking the enumerator as a member pointer lets one helper count pending, incoming and outgoing
  // transfers. The callback captures nothing, so the counter travels through the user pointer.
  static uint32_t Count(void (Z_Session::*enumerate)(Z_Session::TransferCallback, void*), Z_Session& s) {
    uint32_t n = 0;
    (s.*enumerate)([](Z_SessionTransfer*, void* u) { ++*static_cast<uint32_t*>(u); }, &n);
    return n;
  }
  // As if the host sent it; the receiver then delivers its events.
  void Inject(SessionPeer& to, const std::vector<uint8_t>& m) {
    to.session.InjectMessage(to.session.GetPlayer(0).connection, m.data(), uint32_t(m.size()));
    to.session.Pump(true);
  }
};

TEST_F(SessionFileTransferTest, OneMegabyteArrivesWholeOverALossyLink) {
  Z_DataGramFilterSettings f;
  f.sendLoss = 1;
  f.delayMax = 3;
  f.duplicate = 2;
  f.reorder = 2;
  f.reorderDelay = 3;
  Connect(&f);
  const fs::path source = Source("big.map", 1 << 20);
  const uint32_t id = Offer(source, 77);
  Z_SessionTransfer* offered = joiner->session.GetFile(id);
  ASSERT_NE(offered, nullptr);
  EXPECT_EQ(std::string(offered->path.GetNarrow()), "big.map");
  EXPECT_EQ(offered->size, uint64_t(1 << 20));
  EXPECT_EQ(offered->userValue, 77u);
  EXPECT_EQ(offered->kind, Z_SessionTransfer::kOfferedToUs);
  // An unanswered offer is pending on the sender as well.
  EXPECT_EQ(Count(&Z_Session::EnumPendingFiles, host->session), 1u);
  ASSERT_TRUE(Accept(id, "big.map"));
  EXPECT_EQ(Count(&Z_Session::EnumIncomingFiles, joiner->session), 1u);

  // With 256-byte messages a chunk is at most 235 bytes (a 240-byte message).
  uint32_t largest = 0;
  auto watch = [](Z_SessionTransfer* t, void* u) {
    // The five bytes between 235 and 240 are the kind byte and the four-byte transfer id that
    // precede the data.
    EXPECT_EQ(t->maxChunk, 235u);
    *static_cast<uint32_t*>(u) = std::max({*static_cast<uint32_t*>(u), t->chunk, t->lastChunk});
  };
  const bool done = mesh.PumpUntil(
      [&] {
        // Sampled on each check, because a finished transfer drops out of the enumeration and its
        // sizes could not be read afterwards.
        host->session.EnumOutgoingFiles(watch, &largest);
        return !joiner->Of(20).empty() && !host->Of(21).empty();
      },
      400000, 1);
  ASSERT_TRUE(done);
  EXPECT_EQ(largest, 235u);
  EXPECT_EQ(uint32_t(joiner->Of(20)[0].player), id);
  EXPECT_TRUE(SameFiles(source, folder / "in" / "big.map"));
  EXPECT_EQ(Received(), (std::vector<fs::path>{"big.map"}));
  EXPECT_EQ(joiner->session.GetFile(id), nullptr);
  EXPECT_EQ(Count(&Z_Session::EnumOutgoingFiles, host->session), 0u);
}

TEST_F(SessionFileTransferTest, ABackedUpQueueHalvesTheChunkButNotBelowTen) {
  Connect();
  const fs::path source = Source("slow.map", 200000);
  const uint32_t id = Offer(source);
  ASSERT_TRUE(Accept(id, "slow.map"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !host->Of(18).empty(); }, 200, 5));
  Z_SessionTransfer* t = host->session.GetFile(id);
  ASSERT_NE(t, nullptr);
  // The joiner stops reading: its acknowledgements stop and the queue fills.
  auto pumpHost = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      host->session.Pump(true);
      NetClock::Advance(1);
    }
  };
  uint32_t lastChunk = 0;
  // A chunk smaller than the last one sent means the halving has just happened. The size is saved
  // before each pump, so the checks below can compare against the size that filled the queue.
  for (int i = 0; i < 20000 && t->chunk >= t->lastChunk; ++i) {
    lastChunk = t->lastChunk;
    pumpHost(1);
  }
  EXPECT_EQ(host->session.GetPumper()->GetQueueLength(t->connection), 6);
  EXPECT_EQ(t->lastChunk, lastChunk);
  EXPECT_EQ(t->chunk, lastChunk / 2);
  // Nothing more goes out, and the chunk halves once per size sent.
  const uint64_t sent = t->done;
  pumpHost(50);
  EXPECT_EQ(t->done, sent);
  EXPECT_EQ(t->chunk, lastChunk / 2);
  // Equal values look as if a 14-byte chunk had just been sent, which permits another halving.
  // Half would be 7, so the floor of 10 applies.
  t->chunk = t->lastChunk = 14;
  pumpHost(1);
  EXPECT_EQ(t->chunk, 10u) << "never below the smallest chunk";
  t->chunk = t->lastChunk = 10;
  pumpHost(1);
  EXPECT_EQ(t->chunk, 10u);

  // Once the joiner reads again, the rest arrives.
  ASSERT_TRUE(mesh.PumpUntil([&] { return !joiner->Of(20).empty(); }, 100000, 1));
  EXPECT_TRUE(SameFiles(source, folder / "in" / "slow.map"));
}

TEST_F(SessionFileTransferTest, RefusalAcceptanceAndAbortsFromEitherSide) {
  Connect();
  const fs::path source = Source("s.map", 60000);

  // Refused: the sender hears it and forgets the offer.
  uint32_t id = Offer(source);
  // An id nobody offered is rejected and leaves the real offer untouched, which the refusal on the
  // next line still finds.
  EXPECT_FALSE(joiner->session.AbortFile(id + 1, 1));
  ASSERT_TRUE(joiner->session.RefuseFile(id, 1));
  EXPECT_FALSE(joiner->session.AcceptFile(id));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !host->Of(19).empty(); }, 200, 5));
  EXPECT_EQ(Count(&Z_Session::EnumPendingFiles, host->session), 0u);

  // Aborted by the receiver halfway: no partial file, the source stays.
  id = Offer(source);
  ASSERT_TRUE(Accept(id, "s.map"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !host->Of(18).empty(); }, 200, 5));
  ASSERT_TRUE(mesh.PumpUntil([&] {
    // Looked up again on each check, since GetFile returns null once the transfer is gone.
    Z_SessionTransfer* t = joiner->session.GetFile(id);
    return t && t->done > 10000;
  }, 20000, 1));
  ASSERT_TRUE(joiner->session.AbortFile(id, 3));
  // The side that aborts gets event 22 as well, delivered by its next pump.
  joiner->session.Pump(true);
  EXPECT_EQ(joiner->Of(22).size(), 1u);
  EXPECT_TRUE(Received().empty());
  ASSERT_TRUE(mesh.PumpUntil([&] { return host->Of(22).size() == 1; }, 200, 5));
  EXPECT_EQ(Count(&Z_Session::EnumOutgoingFiles, host->session), 0u);
  EXPECT_EQ(fs::file_size(source), 60000u);

  // Aborted by the sender: the receiver drops its partial file too.
  id = Offer(source);
  ASSERT_TRUE(Accept(id, "s.map"));
  mesh.Pump(20, 1);
  ASSERT_TRUE(host->session.AbortFile(id, 3));
  // Events are not cleared in this test, so the counts run on: one abort before, two here, three
  // after the shortened file.
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner->Of(22).size() == 2; }, 200, 5));
  EXPECT_EQ(joiner->session.GetFile(id), nullptr);
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(fs::exists(source));

  // A source that cannot give its next chunk (cut short meanwhile) ends the
  // transfer on both sides instead of sending stale bytes.
  const fs::path shrinking = Source("cut.map", 60000);
  id = Offer(shrinking);
  ASSERT_TRUE(Accept(id, "cut.map"));
  // The third acceptance: two for s.map and this one. The refused offer produced event 19 instead.
  ASSERT_TRUE(mesh.PumpUntil([&] { return host->Of(18).size() == 3; }, 200, 5));
  mesh.Pump(20, 1);
  fs::resize_file(shrinking, 1000);
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner->Of(22).size() == 3; }, 20000, 1));
  EXPECT_EQ(host->Of(22).size(), 3u);
  EXPECT_TRUE(joiner->Of(20).empty());
  EXPECT_TRUE(Received().empty());

  // An empty file is complete with its one empty chunk.
  const fs::path empty = Source("empty.map", 0);
  id = Offer(empty);
  ASSERT_TRUE(Accept(id, "empty.map"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !joiner->Of(20).empty() && !host->Of(21).empty(); }, 200, 5));
  EXPECT_EQ(Received(), (std::vector<fs::path>{"empty.map"}));
  EXPECT_EQ(fs::file_size(folder / "in" / "empty.map"), 0u);

  // Only admitted players are offered files, and only existing files.
  EXPECT_FALSE(host->session.SendFile(1, EnginePath(folder / "missing.map"), 0));
  // Player 5 does not exist, and player 0 is the host itself.
  EXPECT_FALSE(host->session.SendFile(5, EnginePath(source), 0));
  EXPECT_FALSE(host->session.SendFile(0, EnginePath(source), 0));
}

TEST_F(SessionFileTransferTest, APlayerLeavingAbortsItsTransfers) {
  Connect();
  const fs::path source = Source("l.map", 100000);
  const uint32_t id = Offer(source);
  ASSERT_TRUE(Accept(id, "l.map"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !host->Of(18).empty(); }, 200, 5));
  mesh.Pump(20, 1);
  joiner->session.Disconnect(nullptr, nullptr);
  ASSERT_TRUE(mesh.PumpUntil([&] { return host->Of(22).size() == 1; }, 2000, 5));
  // This is the transfer id, not the id of the player who left.
  EXPECT_EQ(uint32_t(host->Of(22)[0].player), id);
  EXPECT_EQ(Count(&Z_Session::EnumOutgoingFiles, host->session), 0u);
  EXPECT_TRUE(Received().empty()) << "the stopped receiver leaves no partial file";
}

TEST_F(SessionFileTransferTest, OffersWithUnsafeNamesAndOverrunningChunksAreRefused) {
  Connect();
  const struct {
    std::string name;
    bool terminated;
  } bad[] = {{"..", true}, {"a/b", true}, {"a\\b", true}, {"C:x", true}, {"", true},
             {"x.map", false}, {std::string(300, 'n'), true}, {std::string(260, 'n'), true}};
  uint32_t id = 100;
  for (const auto& b : bad) {
    // Each offer gets a fresh id, so a refusal can only come from the name and not from an id
    // already held.
    Inject(*joiner, Z_Session::BuildFileOffer(id++, 10, 0, 0, b.name.c_str(), b.terminated));
    EXPECT_TRUE(joiner->Of(17).empty()) << b.name.size() << " " << b.name.substr(0, 8);
  }
  EXPECT_EQ(Count(&Z_Session::EnumPendingFiles, joiner->session), 0u);
  // With its terminator this name takes 260 bytes; the 260-character name in the table is one too
  // long.
  Inject(*joiner, Z_Session::BuildFileOffer(5, 10, 0, 0, std::string(259, 'n').c_str()));
  EXPECT_EQ(joiner->Of(17).size(), 1u) << "259 characters fit";
  // Clears the valid offer, so the pending count below starts from zero.
  ASSERT_TRUE(joiner->session.RefuseFile(5, 1));

  // A second offer with an id held from the same player is dropped.
  Inject(*joiner, Z_Session::BuildFileOffer(7, 10, 0, 0, "f.map"));
  Inject(*joiner, Z_Session::BuildFileOffer(7, 99, 0, 0, "g.map"));
  EXPECT_EQ(Count(&Z_Session::EnumPendingFiles, joiner->session), 1u);
  EXPECT_EQ(joiner->session.GetFile(7)->size, 10u);
  ASSERT_TRUE(Accept(7, "f.map"));

  // Chunks: unknown ids are dropped; eight bytes fit, five more would overrun.
  Inject(*joiner, {32, 8, 0, 0, 0, 1, 2});
  Inject(*joiner, {32, 7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(joiner->session.GetFile(7)->done, 8u);
  // 8 bytes are in and the offer said 10, so 5 more would make 13. The whole transfer is aborted
  // and its partial file removed; the chunk is not trimmed to fit.
  Inject(*joiner, {32, 7, 0, 0, 0, 1, 2, 3, 4, 5});
  EXPECT_EQ(joiner->session.GetFile(7), nullptr);
  ASSERT_EQ(joiner->Of(22).size(), 1u);
  EXPECT_EQ(uint32_t(joiner->Of(22)[0].player), 7u);
  EXPECT_TRUE(Received().empty());

  // An empty offer is complete (progress 1) once accepted.
  Inject(*joiner, Z_Session::BuildFileOffer(9, 0, 0, 0, "e.map"));
  ASSERT_TRUE(Accept(9, "e.map"));
  mesh.Pump(1);
  // With size 0 there is no ratio of received to total bytes, so completeness has to be reported
  // as 1 explicitly.
  EXPECT_EQ(joiner->session.GetFile(9)->progress, 1.0f);
}

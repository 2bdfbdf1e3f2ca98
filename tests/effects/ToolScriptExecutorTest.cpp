/*
 * Exercises an executor that runs handlers by the index at the front of an event. Handlers go into
 * a registered list, Init or CreateTable builds a table from that list, and Dispatch looks up the
 * index and passes on the remaining bytes with the owner. A handler calls BeginParameters and then
 * takes values through a cursor. All of this is static state, so tests that register handlers use
 * a fixture that clears it. The last tests cover owner tags and the hook that changes event flags
 * on load.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "database/Database.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_AnimationEvent.h"
#include "tools/kit/KitDatabase.h"

namespace {

using X = ToolScriptExecutor;

std::vector<uint8_t> Event(uint32_t index, std::initializer_list<uint8_t> parameters) {
  // The index is stored low byte first, so 6 becomes 6, 0, 0, 0 and the parameters start at byte
  // 4.
  std::vector<uint8_t> b{uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24)};
  b.insert(b.end(), parameters);
  return b;
}

class Executor : public ::testing::Test {
 protected:
  void TearDown() override {
    // The table and the registered list outlive a test, so both are dropped here; otherwise the
    // next table would be built with this test's handlers.
    X::Shutdown();
    X::ClearRegisteredHandlers();
  }
};

TEST_F(Executor, AFourByteEventRunsItsHandlerWithNoParameters) {
  // The handler captures nothing and reports through statics. Their starting values differ from
  // the expected ones, so a handler that never ran fails the test.
  static uint32_t seenCount = 99, seenOwner = 0;
  static bool anyRead = true;
  X::RegisterHandler(6, [](const uint8_t* b, uint32_t n, uint32_t owner) -> int32_t {
    seenCount = n;
    seenOwner = owner;
    X::BeginParameters(n, b);
    uint32_t u = 7, pair[2] = {7, 7};
    uint8_t byte = 7;
    // Because a failed read returns false, the chain goes on to try all three reads.
    anyRead = X::ReadU32(u) || X::ReadByte(byte) || X::ReadPair(pair);
    EXPECT_EQ(u, 7u);
    return 0;
  });
  ASSERT_TRUE(X::Init());
  const auto e = Event(6, {});
  EXPECT_EQ(X::Dispatch(e.data(), 4, 0x00200005u), 0);
  EXPECT_EQ(seenCount, 0u);
  EXPECT_EQ(seenOwner, 0x00200005u);
  EXPECT_FALSE(anyRead);
}

TEST_F(Executor, EmptyOrOutOfRangeSlotsAndShortEventsAnswerMinusOne) {
  static int calls = 0;
  // Index 48 is the highest one accepted; registering 49 is refused.
  X::RegisterHandler(48, [](const uint8_t*, uint32_t, uint32_t) -> int32_t { return ++calls, 0; });
  EXPECT_FALSE(X::RegisterHandler(49, [](const uint8_t*, uint32_t, uint32_t) -> int32_t { return 0; }));
  const auto last = Event(48, {});
  EXPECT_EQ(X::Dispatch(last.data(), 4, X::kNoOwner), -1) << "no table yet";
  ASSERT_TRUE(X::Init());
  EXPECT_EQ(X::Dispatch(last.data(), 4, X::kNoOwner), 0);
  // 7 is an empty slot and 49 lies just past the end. The other two would be negative as signed
  // numbers, and 0x80000030 has 48 in its low bits, so a masked index would wrongly reach the
  // handler.
  for (uint32_t index : {7u, 49u, 0xFFFFFFFFu, 0x80000030u}) {
    const auto e = Event(index, {1, 2, 3, 4});
    EXPECT_EQ(X::Dispatch(e.data(), uint32_t(e.size()), X::kNoOwner), -1) << index;
  }
  EXPECT_EQ(X::Dispatch(last.data(), 3, X::kNoOwner), -1);
  EXPECT_EQ(X::Dispatch(nullptr, 8, X::kNoOwner), -1);
  EXPECT_EQ(calls, 1);
  // A table of 0 entries is no table.
  ASSERT_TRUE(X::CreateTable(0));
  EXPECT_FALSE(X::HasTable());
  EXPECT_EQ(X::Dispatch(last.data(), 4, X::kNoOwner), -1);
}

TEST(ExecutorCursor, AShortReadFailsInPlaceAndASmallerOneStillSucceeds) {
  const uint8_t bytes[7] = {1, 0, 0, 0, 0xAA, 0xBB, 0xCC};
  EXPECT_FALSE(X::BeginParameters(0, bytes));
  EXPECT_FALSE(X::BeginParameters(7, nullptr));
  ASSERT_TRUE(X::BeginParameters(7, bytes));
  uint32_t u = 0;
  ASSERT_TRUE(X::ReadU32(u));
  EXPECT_EQ(u, 1u);
  uint32_t pair[2] = {5, 6};
  // Three bytes are left after the first read, too few for a pair or a word. Both reads fail
  // without touching their target or moving the cursor, so the next byte is still 0xAA.
  EXPECT_FALSE(X::ReadPair(pair));
  EXPECT_EQ(pair[0], 5u);
  u = 42;
  EXPECT_FALSE(X::ReadU32(u));
  EXPECT_EQ(u, 42u);
  uint8_t b = 0;
  ASSERT_TRUE(X::ReadByte(b));
  EXPECT_EQ(b, 0xAA);
  ASSERT_TRUE(X::ReadByte(b));
  EXPECT_EQ(b, 0xBB);

  const uint8_t eight[9] = {1, 0, 0, 0, 2, 0, 0, 0, 9};
  ASSERT_TRUE(X::BeginParameters(9, eight));
  ASSERT_TRUE(X::ReadPair(pair));
  EXPECT_EQ(pair[0], 1u);
  EXPECT_EQ(pair[1], 2u);
  // The pair used eight of the nine bytes, and a single byte cannot fill a float.
  float f = 0;
  EXPECT_FALSE(X::ReadF32(f));
}

// A handler that starts something which dispatches again must find its own
// parameters where it left them.
TEST_F(Executor, ANestedDispatchKeepsTheOuterHandlersParameters) {
  static std::vector<uint32_t> outerReads;
  static uint32_t innerRead = 0;
  X::RegisterHandler(1, [](const uint8_t* b, uint32_t n, uint32_t) -> int32_t {
    innerRead = 0;
    X::BeginParameters(n, b);
    X::ReadU32(innerRead);
    return 0;
  });
  X::RegisterHandler(2, [](const uint8_t* b, uint32_t n, uint32_t owner) -> int32_t {
    X::BeginParameters(n, b);
    uint32_t v = 0;
    X::ReadU32(v);
    outerReads.push_back(v);
    // The inner handler reads 77 and leaves 88 unread. If both handlers shared one cursor, the
    // outer one's second read would give 88 instead of 20.
    const auto inner = Event(1, {77, 0, 0, 0, 88, 0, 0, 0});
    X::Dispatch(inner.data(), uint32_t(inner.size()), owner);
    v = 0;
    X::ReadU32(v);
    outerReads.push_back(v);
    return 0;
  });
  ASSERT_TRUE(X::Init());
  const auto outer = Event(2, {10, 0, 0, 0, 20, 0, 0, 0});
  EXPECT_EQ(X::Dispatch(outer.data(), uint32_t(outer.size()), 0), 0);
  EXPECT_EQ(outerReads, (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(innerRead, 77u);
}

// A handler that dispatches itself is stopped at the depth limit.
TEST_F(Executor, SelfDispatchStopsAtTheDepthLimit) {
  static uint32_t depth = 0;
  X::RegisterHandler(3, [](const uint8_t* b, uint32_t n, uint32_t owner) -> int32_t {
    ++depth;
    // The parameters lie directly behind the index in the same buffer, so stepping back four bytes
    // gives the whole event again.
    X::Dispatch(b - 4, n + 4, owner);
    return 0;
  });
  ASSERT_TRUE(X::Init());
  const auto e = Event(3, {});
  X::Dispatch(e.data(), 4, 0);
  EXPECT_EQ(depth, X::kMaxDepth);
}

// Every table starts from the registered list; the loading thread may build
// one while the main thread dispatches through the other.
TEST_F(Executor, TablesAreRebuiltFromTheRegisteredListWhileEventsRun) {
  X::RegisterHandler(5, [](const uint8_t*, uint32_t, uint32_t) -> int32_t { return 0; });
  ASSERT_TRUE(X::Init());
  // Ten entries cover indexes 0 to 9: handler 5 is carried over from the list, and 10 is out of
  // range.
  ASSERT_TRUE(X::CreateTable(10));
  EXPECT_NE(X::GetHandler(5), nullptr);
  EXPECT_EQ(X::GetHandler(10), nullptr);
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    for (int i = 0; i < 2000 && !stop.load(); ++i) X::Init();
  });
  const auto e = Event(5, {});
  int ran = 0;
  // Each dispatch must find handler 5 whichever table is current; a moment without a table would
  // return -1 and lower the count.
  for (int i = 0; i < 20000; ++i) ran += X::Dispatch(e.data(), 4, 0) == 0;
  // Ends the rebuilding early, and the join must come before stop goes out of scope, since the
  // thread refers to it.
  stop.store(true);
  loader.join();
  EXPECT_EQ(ran, 20000);
}

TEST(ExecutorOwners, ProjectileTagsAndHandlesNeverMeet) {
  const uint32_t p = X::ProjectileOwner(999);
  EXPECT_TRUE(X::IsProjectileOwner(p));
  EXPECT_FALSE(X::IsObjectOwner(p));
  EXPECT_EQ(X::ProjectileOfOwner(p), 999u);
  for (uint32_t h : {0u, 0x0FFFFFFFu, 0x00A0002Au}) {
    EXPECT_TRUE(X::IsObjectOwner(h));
    EXPECT_FALSE(X::IsProjectileOwner(h));
  }
  EXPECT_FALSE(X::IsObjectOwner(X::kNoOwner));
  EXPECT_FALSE(X::IsProjectileOwner(X::kNoOwner));
}

Z_AnimationEvent ReadEvent(int32_t command, uint8_t flag1, uint8_t flag2) {
  Z_ByteWriter w;
  w.WriteU32(0);
  w.WriteI32(command);
  w.WriteF32(0.5f);
  w.WriteU32(4);
  w.WriteU32(0);
  w.WriteU8(flag1);
  w.WriteU8(flag2);
  Z_ByteReader r(w.Bytes().data(), w.Bytes().size());
  Z_AnimationEvent e;
  // EXPECT is needed here because a fatal ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(e.Read(r));
  return e;
}

TEST(ExecutorEventOptions, TheLastMatchingRowSetsBothFlagsAsEventsLoad) {
  kit::KitDatabase db;
  struct Row {
    int32_t type, a, b;
    bool present;
  };
  // Rows 0..41: type 7 twice (the later row wins), type 9 only in an absent
  // row, type 11 only past the 41 rows the executor reads.
  std::vector<Row> rows(42, Row{1000, 1, 1, true});
  rows[3] = {7, 1, 1, true};
  rows[20] = {7, 0, 3, true};
  rows[5] = {9, 0, 0, false};
  rows[41] = {11, 0, 0, true};
  for (const Row& r : rows) {
    if (!r.present) {
      // An absent row still takes up its index, which keeps the later rows at their places.
      db.AddAbsent<56>();
      continue;
    }
    auto& rec = db.Add<56>();
    rec.value1 = DatabaseValue::FromInt(r.type);
    rec.value2 = DatabaseValue::FromInt(r.a);
    rec.value3 = DatabaseValue::FromInt(r.b);
  }
  const std::vector<uint8_t> table = db.TableBytes(56);
  ASSERT_TRUE(Database::Instance().ReadTable(56, table.data(), table.size()));
  // The hook acts while an event is being read, so it is installed before the first ReadEvent.
  X::InstallEventOptionHook();
  const struct {
    int32_t command;
    uint8_t stored1, stored2, want1, want2;
  } cases[] = {{7, 1, 1, 0, 1}, {9, 1, 0, 1, 0}, {11, 1, 1, 1, 1}, {1000, 0, 0, 1, 1}};
  // Type 7 takes row 20, whose 0 and 3 become flags 0 and 1. Types 9 and 11 find no usable row and
  // keep the stored flags, while 1000 matches the filler rows and gets 1 and 1.
  for (const auto& c : cases) {
    const Z_AnimationEvent e = ReadEvent(c.command, c.stored1, c.stored2);
    EXPECT_EQ(e.flag1, c.want1) << c.command;
    EXPECT_EQ(e.flag2, c.want2) << c.command;
  }
  // The hook and the database are shared by the whole process, and no fixture resets them here.
  Z_AnimationEvent::SetPostLoadHook(nullptr);
  Database::Instance().Clear();
}

}  // namespace

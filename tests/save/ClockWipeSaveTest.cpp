// The clock wipes' saved form: round trip, truncated and corrupt blocks.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "tests/ui/RecordingRasterizer.h"
#include "ui/ClockWipeManager.h"

namespace {

// Checks the saved form of the clock wipes by writing a manager's running entries to bytes and
// loading them back, whole or damaged. The fixture brings up the recording rasterizer before the
// manager and shuts the manager down first, so each test starts with an empty running list. Tests
// start wipes, overwrite their fields through Fill, save, then compare keys and fields or expect
// the load to fail.
class ClockWipes : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    ASSERT_TRUE(m.Init());
  }
  void TearDown() override {
    m.Shutdown();
    RecordingRasterizer::TearDown();
  }
  std::vector<int32_t> RunningKeys() const {
    std::vector<int32_t> keys;
    for (auto* n = m.Running().Head(); n; n = n->next) keys.push_back(n->value->key);
    return keys;
  }
  ClockWipeHandle Start(uint32_t duration) {
    const ClockWipeHandle h = m.Allocate();
    if (ClockWipe* e = m.Get(h)) e->durationMs = duration;
    return h;
  }
  ClockWipeManager m;
};

void Fill(ClockWipe& e, float f) {
  e.x = 0.1f * f;
  e.y = 0.2f * f;
  e.width = 0.05f;
  e.height = 0.06f;
  e.color = Z_Color(0x80FF2010u + uint32_t(f));
  // Replaces the duration given to Start, so keys 1, 2 and 3 hold 1000, 2000 and 3000 ms.
  e.durationMs = 1000u * uint32_t(f);
  e.speed = 1.5f;
  e.linkedGear = int32_t(f) + 40;
  e.progress = 0.25f;
}

TEST_F(ClockWipes, SavedEntriesComeBackFieldForField) {
  const ClockWipeHandle first = Start(1);
  Start(1);
  Start(1);
  // Key 0 goes behind the unused keys, so the next Start takes 3 and the running keys no longer
  // begin at 0.
  m.Free(first);
  Start(1);  // key 3: running order 1, 2, 3
  for (int32_t key : {1, 2, 3}) Fill(*m.Entry(key), float(key));
  m.Entry(2)->speed = 0.0f;
  m.lastTime = 4242;
  Z_ByteWriter out;
  m.Save(out);
  // A 4-byte count, three 48-byte entries and the 4-byte lastTime: 152 bytes.
  EXPECT_EQ(out.Bytes().size(), 4u + 3u * 48u + 4u);

  ClockWipeManager loaded;  // not initialized: Load initializes it
  Z_ByteReader in(out.Bytes().data(), out.Bytes().size());
  ASSERT_TRUE(loaded.Load(in));
  EXPECT_EQ(loaded.lastTime, 4242u);
  std::vector<int32_t> keys;
  for (auto* n = loaded.Running().Head(); n; n = n->next) {
    const ClockWipe& a = *n->value;
    // Looked up by key, so the field checks don't depend on list order; the collected keys check
    // that separately.
    const ClockWipe& b = *m.Entry(a.key);
    keys.push_back(a.key);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.uvAnimation, -1);
    EXPECT_EQ(a.color.argb, b.color.argb);
    EXPECT_EQ(a.durationMs, b.durationMs);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.linkedGear, b.linkedGear);
    EXPECT_EQ(a.progress, b.progress);
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3}));
  // Loading again over an initialized manager replaces what ran.
  Z_ByteReader again(out.Bytes().data(), out.Bytes().size());
  ASSERT_TRUE(m.Load(again));
  EXPECT_EQ(RunningKeys(), keys);
  loaded.Shutdown();
}

TEST_F(ClockWipes, TruncatedAndCorruptBlocksFailCleanly) {
  Start(1000);
  Start(1000);
  Fill(*m.Entry(0), 1.0f);
  Fill(*m.Entry(1), 2.0f);
  Z_ByteWriter out;
  m.Save(out);
  const std::vector<uint8_t> good = out.Bytes();
  auto load = [&](const std::vector<uint8_t>& bytes) {
    Z_ByteReader in(bytes.data(), bytes.size());
    const bool ok = m.Load(in);
    // A failed load must leave nothing running, even when entries ahead of the fault were good.
    if (!ok) {
      EXPECT_EQ(m.RunningCount(), 0u);
    }
    return ok;
  };
  // Two entries make 104 bytes, so the longest cut lacks only the last byte of lastTime.
  for (size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(load(std::vector<uint8_t>(good.begin(), good.begin() + long(size))));
  }
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    // Low byte first, as the block stores it: 257 becomes 01 01 00 00.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(value >> (8 * i));
    return b;
  };
  const uint32_t nan = 0x7FC00000u, inf = 0x7F800000u;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"count above the pool", 0, 257},
      {"key outside the pool", 4, 256},
      {"negative key", 4, 0xFFFFFFFFu},
      {"the two keys differ", 8, 5},
      {"a NaN position", 12, nan},
      {"an infinite speed", 4 + 48 + 36, inf},
      {"a NaN progress", 4 + 44, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(load(patched(c.at, c.value)));
  }
  // The second entry naming the first's key in both places: a key already running.
  std::vector<uint8_t> duplicate = patched(52, 0);
  // The second entry starts at 4 + 48 = 52 and repeats its key at 56. That key was 1, so clearing
  // the low byte makes it 0.
  duplicate[56] = 0;
  EXPECT_FALSE(load(duplicate));
  EXPECT_TRUE(load(good));
  EXPECT_EQ(m.RunningCount(), 2u);
}

}  // namespace

// The deferred world events in a saved game: the queue comes back under its
// ids in its order and saves to the same bytes; the old fixed records load
// converted; damaged records and every cut are refused with the queue as it
// was; a sound due two seconds after the save plays two seconds after the load.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/DeferredEventQueue.h"
#include "tools/kit/KitSavedPowers.h"

namespace saved_deferred_events_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
std::string g_failed;
std::vector<std::pair<int, int32_t>> g_fired;

class SavedDeferredEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    queue.Init();
    g_fired.clear();
    DeferredEventQueue::Handlers& h = DeferredEventQueue::InstalledHandlers();
    h = DeferredEventQueue::Handlers{};
    h.playSound = [](int32_t s, float) { g_fired.push_back({1, s}); };
    h.playEffect = [](int32_t e, const Z_Vector&) { g_fired.push_back({5, e}); };
  }
  void TearDown() override {
    DeferredEventQueue::InstalledHandlers() = DeferredEventQueue::Handlers{};
    queue.Free();
  }
  // The parse: empty when accepted, "short" for a read past the end, else the check it names.
  static std::string Parse(const std::vector<uint8_t>& bytes, std::vector<DeferredEventQueue::Event>& events,
                           uint32_t queueVersion = 2, uint32_t eventVersion = 2) {
    g_failed.clear();
    Z_ByteReader in(bytes.data(), bytes.size());
    if (DeferredEventQueue::Parse(in, queueVersion, eventVersion, events, [](const char* c) { g_failed = c; }))
      return in.AtEnd() ? "" : "left";
    return g_failed.empty() ? "short" : g_failed;
  }
  std::vector<uint8_t> Saved() const {
    Z_ByteWriter out;
    queue.Save(out);
    return out.Bytes();
  }
  DeferredEventQueue queue;
};

// Five kinds scheduled out of due order, one freed in between so the ids are
// not the list order: they come back under their ids, in their order, and the
// second save is the first. The frame's sound pass still knows the sounds.
TEST_F(SavedDeferredEvents, TheQueueComesBackAndSavesToTheSameBytes) {
  queue.ScheduleEffect(5000, 50, Z_Vector{1, 2, 3, 1});
  DeferredEventQueue::Event* gone = queue.ScheduleSound(100, 1, 1.0f);
  queue.ScheduleSpeech(3000, 51, 0.5f, 2);
  queue.ScheduleUnitAnimation(2500, 0x00010003u, 7, 1);
  queue.ScheduleCatapultImpact(4000, Z_Vector{9, 8, 7, 1}, 3);
  queue.Release(gone);
  queue.ScheduleSound(1200, 30, 0.25f);
  const std::vector<uint8_t> bytes = Saved();
  std::vector<DeferredEventQueue::Event> events;
  ASSERT_EQ(Parse(bytes, events), "");
  DeferredEventQueue loaded;
  loaded.Init();
  loaded.ScheduleSound(1, 99, 1.0f);  // what was there goes
  ASSERT_TRUE(loaded.Load(events));
  Z_ByteWriter again;
  loaded.Save(again);
  EXPECT_EQ(again.Bytes(), bytes);
  std::vector<uint32_t> ids;
  for (auto* n = loaded.Pending().Head(); n; n = n->next) ids.push_back(n->value->id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 2, 3, 4, 5}));
  const DeferredEventQueue::Event& speech = *loaded.Pending().Head()->next->value;
  EXPECT_EQ(speech.speechEvent, 51);
  EXPECT_EQ(speech.channel, 2);
  EXPECT_EQ(speech.soundFlag, 1);
  EXPECT_EQ(loaded.Pending().Head()->next->next->value->animationOption, 1);
  EXPECT_EQ(loaded.Pending().Head()->next->next->next->value->player, 3);
  EXPECT_EQ(loaded.Pending().Head()->value->soundFlag, 0);
  EXPECT_EQ(loaded.FreeCount(), DeferredEventQueue::kRecordCount - 5);
  loaded.Free();
}

// A sound queued two seconds ahead at a save made at 10 s plays at 12 s of
// the loaded game's time, by the frame's pass or the tick, not before.
TEST_F(SavedDeferredEvents, ASoundTwoSecondsAheadPlaysTwoSecondsAfterTheLoad) {
  queue.ScheduleSound(12000, 77, 1.0f);
  std::vector<DeferredEventQueue::Event> events;
  ASSERT_EQ(Parse(Saved(), events), "");
  queue.Reset();
  ASSERT_TRUE(queue.Load(events));
  queue.Update(10000);
  queue.UpdateSounds(11999);
  EXPECT_TRUE(g_fired.empty());
  queue.UpdateSounds(12000);
  EXPECT_EQ(g_fired, (std::vector<std::pair<int, int32_t>>{{1, 77}}));
  EXPECT_EQ(queue.PendingCount(), 0u);
}

// The versions: an event of version 1 has no player; a queue of version 1
// holds the old ten-word records, converted to no position, channel or
// player, waiting; a table without the event's word reads version 1; an
// event stored as no longer waiting is left out.
TEST_F(SavedDeferredEvents, OlderFormsLoadConverted) {
  kit::DeferredEventDesc a;
  a.id = 4;
  a.type = 3;
  a.unit = 0x00010003u;
  a.animation = 6;
  a.option = 1;
  a.position = {5, 6, 7, 1};
  a.channel = 2;
  a.player = 1;
  kit::DeferredEventDesc b;
  b.id = 9;
  b.sound = 12;
  b.volume = 0.5f;
  b.dueTime = 900;
  struct Row {
    uint32_t queue, event;
  };
  for (const Row row : {Row{2, 1}, Row{2, 0}, Row{1, 2}}) {
    SCOPED_TRACE(row.queue * 10 + row.event);
    std::vector<DeferredEventQueue::Event> events;
    ASSERT_EQ(Parse(kit::EventQueueRecord(row.queue, row.event, {a, b}), events, row.queue, row.event), "");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 4u);
    EXPECT_EQ(events[0].animation, 6);
    EXPECT_EQ(events[0].animationOption, 1);
    EXPECT_EQ(events[0].player, -1);
    EXPECT_EQ(events[0].channel, row.queue == 1 ? -1 : 2);
    EXPECT_EQ(events[0].position.x, row.queue == 1 ? 0.0f : 5.0f);
    EXPECT_EQ(events[1].dueTime, 900u);
    EXPECT_EQ(events[1].volume, 0.5f);
    EXPECT_EQ(events[1].soundFlag, 1);
  }
  b.pending = 0;
  std::vector<DeferredEventQueue::Event> events;
  ASSERT_EQ(Parse(kit::EventQueueRecord(2, 2, {a, b}), events), "");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 4u);
}

// Every damaged form names its check, every cut fails, and the running queue
// is as it was.
TEST_F(SavedDeferredEvents, DamagedRecordsAreRefused) {
  queue.ScheduleSound(50, 1, 1.0f);
  using E = std::vector<kit::DeferredEventDesc>;
  auto sample = [] {
    E e(3);
    e[1].id = 7;
    e[2].id = 999;
    e[2].type = 5;
    return e;
  };
  struct Case {
    const char* check;
    void (*damage)(E&);
    int64_t count;
  };
  const Case cases[] = {
      {"the event count is beyond the bytes left", [](E&) {}, 0x1000000},
      {"an event id is past the queue", [](E& e) { e[1].id = 1000; }, -1},
      {"an event id is stored twice", [](E& e) { e[1].id = 0; }, -1},
      {"an event's own id differs from its stored id", [](E& e) { e[1].ownId = 8; }, -1},
      {"an event's type is outside 1..5", [](E& e) { e[1].type = 0; }, -1},
      {"an event's type is outside 1..5", [](E& e) { e[2].type = 6; }, -1},
      {"an event's position or volume is not finite", [](E& e) { e[2].position[1] = kNaN; }, -1},
      {"an event's position or volume is not finite", [](E& e) { e[0].volume = kNaN; }, -1},
  };
  for (const Case& c : cases) {
    E e = sample();
    c.damage(e);
    std::vector<DeferredEventQueue::Event> events;
    EXPECT_EQ(Parse(kit::EventQueueRecord(2, 2, e, c.count), events), c.check);
  }
  std::vector<DeferredEventQueue::Event> events;
  EXPECT_EQ(Parse(kit::EventQueueRecord(2, 2, sample()), events, 3, 2), "the event queue version is not 1..2");
  EXPECT_EQ(Parse(kit::EventQueueRecord(2, 2, sample()), events, 2, 3), "the event version is not 1..2");
  for (uint32_t queueVersion : {1u, 2u}) {
    const std::vector<uint8_t> bytes = kit::EventQueueRecord(queueVersion, 2, sample());
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      ASSERT_NE(Parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), events, queueVersion), "")
          << cut;
  }
  EXPECT_EQ(queue.PendingCount(), 1u);
}

}  // namespace saved_deferred_events_test

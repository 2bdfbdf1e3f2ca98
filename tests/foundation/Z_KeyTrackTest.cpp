/*
 * Checks a time-sorted track of key pointers and the transform evaluators built on it. A track is
 * reset with a length and a pool size, filled by Insert, and then asked for the key at a time or
 * for a pair of keys with the fraction between them. Lookups leave a cursor behind which Next and
 * Prev move from, so the order of calls within a test matters. The evaluators turn the pair and
 * its fraction into a position or an orientation, or leave the output alone when no key applies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Z_KeyTrack.h"
#include "foundation/Z_TransformKey.h"

namespace {

// Keys are ints whose value names them; the track stores pointers to them.
struct Track {
  // The track keeps the addresses of these elements, so they must live as long as it does and a
  // Track should be built in place rather than copied.
  int keys[4] = {0, 1, 2, 3};
  Z_KeyTrack track;
  // The pool gets exactly one node per time and no growth. At most four times fit, since each one
  // takes the next element of keys.
  Track(std::initializer_list<float> times, bool loop) {
    track.Reset(1.0f, uint32_t(times.size()), 0);
    track.SetLoop(loop);
    int i = 0;
    for (float t : times) EXPECT_TRUE(track.Insert(&keys[i++], t));
  }
  int Name(void* p) const { return p ? *static_cast<int*>(p) : -1; }
};

TEST(Z_KeyTrack, FindAndEvaluatePairWithAndWithoutLoop) {
  struct Case {
    bool loop;
    bool twoKeys;  // keys 0.0 and 0.5 only, else 0.0, 0.5, 1.0
    float time;
    int found, next;
    float fraction;
  };
  // At 0.75 the fraction is (0.75 - 0.5) / (1.0 - 0.5) = 0.5. When looping, 1.25 wraps to 0.25,
  // but 1.0 is not wrapped and still finds the last key. With two looping keys the gap after 0.5
  // runs to the length 1.0, and the next key is the first.
  const Case cases[] = {
      {false, false, 0.75f, 1, 2, 0.5f},  {false, false, 1.2f, 2, -1, 0.0f}, {false, false, -0.1f, -1, -1, 0.0f},
      {false, false, 0.0f, 0, 1, 0.0f},   {false, false, 0.5f, 1, 2, 0.0f},  {true, false, 1.25f, 0, 1, 0.5f},
      {true, false, 1.0f, 2, 0, 0.0f},    {true, true, 0.75f, 1, 0, 0.5f},   {true, true, 1.75f, 1, 0, 0.5f},
      {false, true, 0.75f, 1, -1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " two " << c.twoKeys << " time " << c.time);
    Track t = c.twoKeys ? Track({0.0f, 0.5f}, c.loop) : Track({0.0f, 0.5f, 1.0f}, c.loop);
    EXPECT_EQ(t.Name(t.track.Find(c.time)), c.found);
    void* current = nullptr;
    void* next = nullptr;
    EXPECT_FLOAT_EQ(t.track.EvaluatePair(c.time, &current, &next), c.fraction);
    EXPECT_EQ(t.Name(current), c.found);
    EXPECT_EQ(t.Name(next), c.next);
  }
}

TEST(Z_KeyTrack, CursorContinuesForwardAndBackwardQueriesStillFindTheirKey) {
  Track t({0.0f, 0.5f, 1.0f}, false);
  EXPECT_EQ(t.Name(t.track.Find(0.9f)), 1);
  // 0.2 lies before the key just found, so a search that only went forward from the cursor would
  // miss it.
  EXPECT_EQ(t.Name(t.track.Find(0.2f)), 0);
  EXPECT_EQ(t.Name(t.track.Find(0.6f)), 1);
  EXPECT_EQ(t.Name(t.track.Find(1.0f)), 2);
}

TEST(Z_KeyTrack, RefusedDuplicateUsesNoCapacityAndFullPoolWithoutGrowthRefuses) {
  int a = 0, b = 1, c = 2, d = 3;
  Z_KeyTrack track;
  ASSERT_TRUE(track.Reset(1.0f, 3, 0));
  EXPECT_TRUE(track.Insert(&a, 0.5f));
  EXPECT_FALSE(track.Insert(&b, 0.5f));
  // Two of three nodes are still free, so the refused duplicate gave its node back or never took
  // one. The lookup below shows that the first key stays in place.
  EXPECT_EQ(track.FreeNodeCount(), 2u);
  EXPECT_EQ(track.Find(0.7f), &a);
  EXPECT_TRUE(track.Insert(&b, 0.1f));
  EXPECT_TRUE(track.Insert(&c, 0.3f));
  EXPECT_FALSE(track.Insert(&d, 0.9f));
  // Sorted whatever the insertion order.
  const float expected[] = {0.1f, 0.3f, 0.5f};
  int i = 0;
  for (const Z_KeyTrack::Node* n = track.First(); n; n = n->next) EXPECT_EQ(n->time, expected[i++]);
  EXPECT_EQ(i, 3);
  // With growth the pool grows by blocks.
  Z_KeyTrack growing;
  // The first block holds one node and later blocks two, so the second insertion makes the pool
  // grow and the third uses what is left.
  ASSERT_TRUE(growing.Reset(1.0f, 1, 2));
  EXPECT_TRUE(growing.Insert(&a, 0.1f));
  EXPECT_TRUE(growing.Insert(&b, 0.2f));
  EXPECT_TRUE(growing.Insert(&c, 0.3f));
  EXPECT_FALSE(growing.SetPoolSize(0, 0));
}

TEST(Z_KeyTrack, TimeAboveLengthIsStoredAsTheLength) {
  int a = 0;
  Z_KeyTrack track;
  ASSERT_TRUE(track.Reset(2.0f, 1, 0));
  EXPECT_TRUE(track.Insert(&a, 5.0f));
  EXPECT_EQ(track.First()->time, 2.0f);
}

TEST(Z_KeyTrack, NextAndPrevAtTheEnds) {
  for (bool loop : {false, true}) {
    Track t({0.0f, 0.5f, 1.0f}, loop);
    // Find puts the cursor on the last key. Without looping, Next then runs off the end and clears
    // the cursor, so Find must be called again before Prev is tried.
    t.track.Find(1.0f);
    EXPECT_EQ(t.Name(t.track.Next()), loop ? 0 : -1);
    EXPECT_EQ(t.track.Cursor() != nullptr, loop);
    t.track.Find(0.0f);
    EXPECT_EQ(t.Name(t.track.Prev()), loop ? 2 : -1);
  }
  Z_KeyTrack empty;
  EXPECT_EQ(empty.Next(), nullptr);
  // Both pointers start non-null to prove that an empty track sets them to null.
  void* current = &empty;
  void* next = &empty;
  EXPECT_EQ(empty.EvaluatePair(0.5f, &current, &next), 0.0f);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(next, nullptr);
}

TEST(Z_KeyTrack, WrapTimeOnZeroOrNaNLengthDoesNotWrap) {
  Z_KeyTrack track;
  track.SetLoop(true);
  // A length of 0 or NaN offers nothing to wrap by, so the time comes back unchanged. With length
  // 1, 3.5 becomes 0.5, while a time equal to the length stays as it is.
  track.SetLength(0.0f);
  EXPECT_EQ(track.WrapTime(3.5f), 3.5f);
  track.SetLength(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(track.WrapTime(3.5f), 3.5f);
  track.SetLength(1.0f);
  EXPECT_FLOAT_EQ(track.WrapTime(3.5f), 0.5f);
  EXPECT_EQ(track.WrapTime(1.0f), 1.0f);
  // A looping track of length 0 still answers lookups.
  int a = 0;
  ASSERT_TRUE(track.Reset(0.0f, 1, 0));
  track.SetLoop(true);
  EXPECT_TRUE(track.Insert(&a, 0.0f));
  EXPECT_EQ(track.Find(2.0f), &a);
}

TEST(Z_TransformKey, EvaluatorsAtBetweenAndBeyondKeys) {
  Z_KeySet<Z_TransformKey> set;
  ASSERT_TRUE(set.Prepare(2));
  set.keys[0].time = 0.2f;
  set.keys[0].position = {0.0f, 0.0f, 0.0f, 1.0f};
  set.keys[1].time = 0.6f;
  set.keys[1].position = {4.0f, -8.0f, 2.0f, 1.0f};
  // A quarter turn about z.
  set.keys[1].orientation = {std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f)};
  // Insert stores a pointer to the key, so the later changes to flags take effect without
  // inserting again.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(set.track.Insert(&set.keys[i], set.keys[i].time));

  // These markers are distinct from both keys, so an output that was left alone can be recognised.
  Z_Vector p{9.0f, 9.0f, 9.0f, 9.0f};
  Z_Quaternion q{0.0f, 1.0f, 0.0f, 0.0f};
  EvaluateTransformPosition(set, 0.1f, p);  // before the first key: untouched
  EvaluateTransformOrientation(set, 0.1f, q);
  EXPECT_EQ(p.x, 9.0f);
  EXPECT_EQ(q.x, 1.0f);

  // 0.4 is halfway from 0.2 to 0.6, so each component is half of the second key's (4, -8, 2).
  EvaluateTransformPosition(set, 0.4f, p);
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, -4.0f);
  EXPECT_FLOAT_EQ(p.z, 1.0f);
  EXPECT_EQ(p.w, 1.0f);
  EvaluateTransformOrientation(set, 0.4f, q);  // an eighth turn
  // A quaternion holds half the rotation angle: an eighth turn is 45 degrees, so w and z are the
  // cosine and sine of 22.5 degrees, 0.3926991 radians.
  EXPECT_NEAR(q.w, std::cos(0.3926991f), 1e-4f);
  EXPECT_NEAR(q.z, std::sin(0.3926991f), 1e-4f);

  EvaluateTransformPosition(set, 0.9f, p);  // beyond the last key: that key
  EXPECT_EQ(p.x, 4.0f);
  EvaluateTransformOrientation(set, 0.9f, q);
  EXPECT_EQ(q, set.keys[1].orientation);

  // A key that does not interpolate holds until the next.
  set.keys[0].flags = 0x100;
  EvaluateTransformPosition(set, 0.4f, p);
  EXPECT_EQ(p.x, 0.0f);
  EvaluateTransformOrientation(set, 0.4f, q);
  EXPECT_EQ(q, Z_Quaternion{});

  // A looping track blends the last key toward the first, clamped.
  set.keys[0].flags = 1;
  set.keys[1].flags = 1;
  set.track.SetLoop(true);
  EvaluateTransformPosition(set, 0.8f, p);  // (0.8 - 0.6) / (1.0 - 0.6) = 0.5 toward the first
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  // 1.1 wraps to 0.1, before the first key: the first key with a negative
  // fraction, which the evaluators clamp to 0.
  EvaluateTransformPosition(set, 1.1f, p);
  // Unlike the lookup at 0.1 without looping, which left p alone, this one writes the first key's
  // position over the 2 from the previous check.
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  EvaluateTransformOrientation(set, 1.1f, q);
  EXPECT_NEAR(q.w, 1.0f, 1e-5f);
  EXPECT_EQ(q.z, 0.0f);
}

}  // namespace

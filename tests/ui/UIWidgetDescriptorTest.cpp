// Descriptors in memory: keyframe evaluation, editing, reset and copy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitScreen.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIModelViewDescriptor.h"

namespace {

// Exercises descriptors without opening a screen: keyframes go in through AddKey or straight into
// keySet, and results are read back through Evaluate, the evaluators for single channels and the
// key track. Key builds keyframes whose y, height and disabled colour follow from its arguments,
// and Untouched supplies the starting state that shows whether an evaluation wrote anything. Later
// tests pass descriptors through the byte writer and reader and through
// ScreenDefinition::AddDescriptor, which comes after PrepareBlock has set up the block they go
// into.
UITextColorKey Key(float x, float width, uint32_t color, uint32_t textColor) {
  UITextColorKey k;
  k.position = Z_Vector{x, 2.0f * x, 0.5f, 3.0f};
  k.width = width;
  k.height = 2.0f * width;
  k.color = Z_Color(color);
  k.disabledColor = Z_Color(color ^ 0x00FFFFFFu);
  k.colors[0] = Z_Color(textColor);
  return k;
}

// What a widget had before evaluating: every value apart from all keys'.
UITextColorKey Untouched() {
  // The test keys hold no -7, so a stray write shows up. Key sets w to 3 in the real keys as well,
  // which is why w is replaced below: otherwise a kept w could not be told from a copied one.
  UITextColorKey k = Key(-7.0f, -7.0f, 0x12345678u, 0x87654321u);
  k.position.w = -7.0f;
  return k;
}

TEST(UIWidgetDescriptor, EvaluationAlongTheTimeline) {
  UILabelDescriptor none;
  UILabelDescriptor one;
  ASSERT_TRUE(one.AddKey(Key(0.5f, 0.25f, 0xFF204060u, 0xFF000000u), 0.5f));
  UILabelDescriptor two;
  ASSERT_TRUE(two.AddKey(Key(0.0f, 0.0f, 0x00000000u, 0xFF000000u), 0.0f));
  // The second key of an animation takes its values from the animation:
  // change them in place after adding.
  ASSERT_TRUE(two.AddKey(UITextColorKey(), 1.0f));
  // The track refers to the keys stored in keySet, so values changed through this reference count
  // in the evaluations below.
  UITextColorKey& last = two.keySet.keys[1];
  last = Key(1.0f, 1.0f, 0xFFFFFFFFu, 0xFF0000FFu);
  // The assignment above replaced the whole key, time included, so the time is put back to match
  // the place AddKey gave the key in the track.
  last.time = 1.0f;

  // y and height are not listed: they are twice x and width in both keys, and so in a blend of
  // them too. Rows with written false are compared with Untouched, so their zeros are not
  // expectations.
  struct Case {
    const char* name;
    UILabelDescriptor* d;
    float time;
    bool written;
    float x, width, w;
    uint32_t color, textColor;
  };
  // A quarter of the way from 0x00 to 0xFF is 63.75, cut to 63 or 0x3F. In the text colour, alpha
  // is 0xFF at both ends and stays so. At time 1 the last key is taken whole, hence w is 3 there
  // but -7 in the blend.
  const Case cases[] = {
      {"no keys", &none, 0.5f, false, 0, 0, 0, 0, 0},
      {"one key, before it", &one, 0.25f, false, 0, 0, 0, 0, 0},
      {"one key, at it", &one, 0.5f, true, 0.5f, 0.25f, 3.0f, 0xFF204060u, 0xFF000000u},
      {"one key, after it", &one, 0.9f, true, 0.5f, 0.25f, 3.0f, 0xFF204060u, 0xFF000000u},
      // Blending keeps the caller's w; colours go channel by channel.
      {"two keys, a quarter", &two, 0.25f, true, 0.25f, 0.25f, -7.0f, 0x3F3F3F3Fu, 0xFF00003Fu},
      {"two keys, at the end", &two, 1.0f, true, 1.0f, 1.0f, 3.0f, 0xFFFFFFFFu, 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UITextColorKey out = Untouched();
    c.d->Evaluate(out, c.time);
    const UITextColorKey before = Untouched();
    if (!c.written) {
      EXPECT_EQ(out.position.x, before.position.x);
      EXPECT_EQ(out.width, before.width);
      EXPECT_EQ(out.color.argb, before.color.argb);
      EXPECT_EQ(out.colors[0].argb, before.colors[0].argb);
    } else {
      EXPECT_FLOAT_EQ(out.position.x, c.x);
      EXPECT_FLOAT_EQ(out.position.y, 2.0f * c.x);
      EXPECT_EQ(out.position.w, c.w);
      EXPECT_FLOAT_EQ(out.width, c.width);
      EXPECT_FLOAT_EQ(out.height, 2.0f * c.width);
      EXPECT_EQ(out.color.argb, c.color);
      EXPECT_EQ(out.colors[0].argb, c.textColor);
    }
    // The time is left alone even when the other values are filled in, so a caller cannot learn
    // from it which key applied.
    EXPECT_EQ(out.time, before.time);

    // The channel evaluators agree and leave their outputs alone the same way.
    Z_Vector p = before.position;
    // x and width start at the values Untouched has, so the comparisons with out also hold when
    // nothing is written. y and height are not compared, as they start at -7 here but at -14
    // there.
    float x = -7.0f, y = -7.0f, width = -7.0f, height = -7.0f;
    Z_Color color = before.color, textColor = before.colors[0];
    EXPECT_EQ(c.d->EvaluatePosition(c.time, p), c.written);
    EXPECT_EQ(c.d->EvaluatePositionXY(c.time, x, y), c.written);
    EXPECT_EQ(c.d->EvaluateSize(c.time, width, height), c.written);
    EXPECT_EQ(c.d->EvaluateColor(c.time, color), c.written);
    EXPECT_EQ(c.d->EvaluateKeyColor(c.time, 0, textColor), c.written);
    EXPECT_EQ(p.x, out.position.x);
    EXPECT_EQ(p.w, out.position.w);
    EXPECT_EQ(x, out.position.x);
    EXPECT_EQ(width, out.width);
    EXPECT_EQ(color.argb, out.color.argb);
    EXPECT_EQ(textColor.argb, out.colors[0].argb);
  }
}

TEST(UIWidgetDescriptor, AddKeyTakesTheAnimationAndRemoveKeyRebuilds) {
  UILabelDescriptor d;
  ASSERT_TRUE(d.AddKey(Key(0.0f, 0.0f, 0xFF000000u, 0xFF000000u), 0.0f));
  // Both refusals must leave the key set unchanged, or the count of 2 below would be off.
  EXPECT_FALSE(d.AddKey(Key(9.0f, 9.0f, 0, 0), 0.0f));  // the time is taken
  EXPECT_FALSE(d.AddKey(Key(9.0f, 9.0f, 0, 0), std::nanf("")));
  ASSERT_TRUE(d.AddKey(Key(1.0f, 1.0f, 0xFFFFFFFFu, 0), 1.0f));
  // With one key before it, the new key took that key's values, not the ones given.
  ASSERT_EQ(d.KeyCount(), 2u);
  EXPECT_EQ(d.keySet.keys[1].time, 1.0f);
  EXPECT_EQ(d.keySet.keys[1].position.x, 0.0f);
  d.keySet.keys[1].position.x = 1.0f;
  // The given 5 is ignored: halfway between x = 0 at time 0 and x = 1 at time 1 the animation
  // gives 0.5. The new key is found at index 2 although its time is in the middle, because keySet
  // is in order of adding, not of time.
  ASSERT_TRUE(d.AddKey(Key(5.0f, 5.0f, 0, 0), 0.5f));
  EXPECT_FLOAT_EQ(d.keySet.keys[2].position.x, 0.5f);
  // Removing the middle key: the track runs from the first to the last again.
  d.RemoveKey(d.KeyAt(2));
  ASSERT_EQ(d.KeyCount(), 2u);
  Z_Vector p{0, 0, 0, 1};
  ASSERT_TRUE(d.EvaluatePosition(0.75f, p));
  EXPECT_FLOAT_EQ(p.x, 0.75f);
  // A null key is accepted and removes nothing.
  d.RemoveKey(nullptr);
  EXPECT_EQ(d.KeyCount(), 2u);
}

TEST(UIWidgetDescriptor, ResetRestoresDefaultsButKeepsARotation) {
  UIModelViewDescriptor m;
  // The fields are moved off their defaults first, so that Reset has something to undo; rotation
  // is the one that has to come through unchanged.
  m.rotation = Z_Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
  m.scaleX = 4.0f;
  m.key = 3;
  m.tooltipTextIds.AddTail(5);
  ASSERT_TRUE(m.AddKey(UIWidgetKey(), 0.0f));
  m.Reset();
  EXPECT_EQ(m.rotation.x, 1.0f);
  EXPECT_EQ(m.scaleX, 1.0f);
  EXPECT_EQ(m.key, -1);
  EXPECT_EQ(m.tooltipTextIds.Count(), 0u);
  EXPECT_EQ(m.KeyCount(), 0u);
  // The track has to be emptied along with the keys, because its nodes point at them.
  EXPECT_EQ(m.keyTrack.First(), nullptr);

  // Embedded bars keep their settings through their owner's reset; the list
  // box frees its columns.
  UIListBoxDescriptor box;
  EXPECT_EQ(box.verticalBar.vertical, 1);
  EXPECT_EQ(box.horizontalBar.vertical, 0);
  ASSERT_EQ(box.children.Count(), 2u);
  // children holds the address of the bar embedded in the box itself, not of a separate object.
  EXPECT_EQ(box.children.Head()->value, &box.verticalBar);
  box.verticalBar.thickness = 0.5f;
  // The array and its count are set together and have to be cleared together: a count of 2 left
  // beside a freed array would send a reader past its end.
  box.columns.reset(new UIListColumnDescriptor[2]);
  box.columnCount = 2;
  box.Reset();
  EXPECT_EQ(box.verticalBar.thickness, 0.5f);
  EXPECT_EQ(box.columnCount, 0u);
  EXPECT_FALSE(box.columns);
}

TEST(UIWidgetDescriptor, DropDownListKeepsOnlyItsOwnKeyframes) {
  // A record whose text-list part has keyframes of its own.
  UIDropDownListDescriptor source;
  UITextListKey listKey;
  listKey.color = Z_Color(0xFF0000FFu);
  // The class has two key sets, its own and the inherited one that the qualified name reaches. The
  // inherited key is blue and the own key green, so the colour evaluated later tells which set was
  // used.
  source.UITextListDescriptor::keySet.count = 1;
  source.UITextListDescriptor::keySet.keys.reset(new UITextListKey[1]{listKey});
  UIDropDownListKey own;
  own.color = Z_Color(0xFF00FF00u);
  own.colors[0] = Z_Color(0xFF111111u);
  own.colors[4] = Z_Color(0xFF444444u);
  ASSERT_TRUE(source.AddKey(own, 0.0f));
  Z_ByteWriter out;
  kit::ScreenWriteOptions o;
  kit::WriteDescriptorRecord(out, source, o);

  UIDropDownListDescriptor record;
  Z_ByteReader in(out.Data(), out.Size());
  // The reader needs the version the writer used; reaching the end then shows that both agree on
  // the record's length, inherited keys included.
  ASSERT_TRUE(record.ReadRecord(in, o.version));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(record.UITextListDescriptor::keySet.count, 1u);  // read in full

  ScreenDefinition def;
  ASSERT_TRUE(def.PrepareBlock(8, 1));
  UIWidgetDescriptor* stored = def.AddDescriptor(8, record);
  ASSERT_TRUE(stored);
  auto& dd = static_cast<UIDropDownListDescriptor&>(*stored);
  // The copy into the block is what drops the inherited keys, since the record still had one after
  // reading.
  EXPECT_EQ(dd.UITextListDescriptor::keySet.count, 0u);
  ASSERT_EQ(dd.KeyCount(), 1u);
  Z_Color c;
  ASSERT_TRUE(dd.EvaluateColor(0.5f, c));
  EXPECT_EQ(c.argb, 0xFF00FF00u);
  // Evaluate writes the text colours only.
  UIDropDownListKey probe;
  // A starting value unlike the key's 0xFF444444: finding it unchanged shows that entry 4 is not
  // written, while entry 0 does take the key's 0xFF111111.
  probe.colors[4] = Z_Color(0x01020304u);
  dd.Evaluate(probe, 0.5f);
  EXPECT_EQ(probe.colors[0].argb, 0xFF111111u);
  EXPECT_EQ(probe.colors[4].argb, 0x01020304u);
  // A descriptor of another class is not copied into the block.
  UILabelDescriptor label;
  EXPECT_EQ(def.AddDescriptor(8, label), nullptr);
}

TEST(UIWidgetDescriptor, NaNKeyframeTimesStayOutOfTheTrack) {
  ScreenDefinition def;
  ASSERT_TRUE(def.PrepareBlock(4, 1));
  UILabelDescriptor label;
  ASSERT_TRUE(label.AddKey(Key(0.0f, 0.0f, 0, 0), 0.0f));
  ASSERT_TRUE(label.AddKey(Key(0.0f, 0.0f, 0, 0), 1.0f));
  // Set directly in the key, because AddKey refuses a NaN time.
  label.keySet.keys[0].time = std::nanf("");
  ASSERT_TRUE(def.AddDescriptor(4, label));
  std::vector<uint8_t> bytes = kit::BuildScreen(def);
  ScreenDefinition read;
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(read.Read(in));
  const UIWidgetDescriptor& d = *read.blocks[4].used.Head()->value;
  // The key with the NaN time is still stored, so indices do not shift; only the track leaves it
  // out. First equals Last because a single node remains, for the key at index 1 with time 1.
  EXPECT_EQ(d.KeyCount(), 2u);
  ASSERT_TRUE(d.keyTrack.First());
  EXPECT_EQ(d.keyTrack.First(), d.keyTrack.Last());
  EXPECT_EQ(d.keyTrack.First()->value, d.KeyAt(1));
}

}  // namespace

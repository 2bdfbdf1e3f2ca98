// Screen definition files: every version read back field for field, the
// layouts checked at their byte offsets, and the file-level items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitScreen.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace {

// The version checks below use the same float literals, so a version that equals a threshold
// compares exactly.
constexpr float kVersions[] = {1.00f, 1.01f, 1.02f, 1.03f, 1.04f, 1.05f, 1.06f, 1.07f, 1.08f, 1.09f};

std::vector<uint8_t> Build(const ScreenDefinition& def, float version, uint8_t filler = 0) {
  kit::ScreenWriteOptions o;
  o.version = version;
  o.filler = filler;
  return kit::BuildScreen(def, o);
}

// Success needs the reader to stand at the end, so a read that leaves bytes over counts as a
// failure too. The reset lets a test load into the same definition again.
bool Load(ScreenDefinition& def, const std::vector<uint8_t>& bytes) {
  def.Reset();
  Z_ByteReader in(bytes.data(), bytes.size());
  return def.Read(in) && in.AtEnd();
}

// Gives the first descriptor in use in a block, or null when the block holds none.
const UIWidgetDescriptor* Only(const ScreenDefinition& def, uint32_t block) {
  const auto* n = def.blocks[block].used.Head();
  return n ? n->value : nullptr;
}

// Compares raw bytes, so floats match by bit pattern: a NaN equals the same NaN, while 0.0 and
// -0.0 differ.
bool SameField(const UIRecordLayout::FieldRef& a, const UIRecordLayout::FieldRef& b) {
  return a.width == b.width && std::memcmp(a.address, b.address, a.width) == 0;
}

// Fields the version stores equal the source's; the others keep the class defaults.
void ExpectStoredFields(const UIWidgetDescriptor& source, const UIWidgetDescriptor& read, float v) {
  SCOPED_TRACE(testing::Message() << "widget type " << source.GetType());
  ASSERT_EQ(read.GetType(), source.GetType());
  // An untouched descriptor of the same type supplies the default values expected for fields the
  // version lacks.
  const std::unique_ptr<UIWidgetDescriptor> fresh = ScreenDefinition::CreateDescriptor(source.GetType());
  std::vector<int32_t> parts = {source.GetType()};
  // Type 6 is made of two parts, so its own fields are checked after those of part 4.
  if (source.GetType() == 6) parts.insert(parts.begin(), 4);
  for (int32_t part : parts) {
    const UIRecordLayout::Layout* stored = UIRecordLayout::TypePart(part, v);
    const UIRecordLayout::Layout* all = UIRecordLayout::NewestTypePart(part);
    ASSERT_TRUE(stored && all);
    for (uint32_t i = 0; i < all->count; ++i) {
      const UIRecordLayout::Field f = all->slots[i].field;
      // The loop walks the newest layout, so fields missing from an older version are checked as
      // well. The edit box password, for example, is stored at 1.09 but not at 1.08, where the
      // default is expected.
      bool isStored = false;
      for (uint32_t j = 0; j < stored->count; ++j) isStored |= stored->slots[j].field == f;
      const UIWidgetDescriptor& expected = isStored ? source : *fresh;
      EXPECT_TRUE(SameField(expected.Field(part, f), read.Field(part, f)))
          << "field " << int(f) << " of part " << part << (isStored ? " (stored)" : " (default)");
    }
  }
  // Files below 1.02 hold no key. The descriptor gets a new one while loading, so there is nothing
  // to compare with.
  if (v >= 1.02f) {
    EXPECT_EQ(read.key, source.key);
  }
  EXPECT_EQ(read.id, source.id);
  EXPECT_EQ(read.layer, source.layer);
  EXPECT_EQ(read.inputIgnored, v >= 1.05f ? source.inputIgnored : 0);
  EXPECT_EQ(read.tabIndex, source.tabIndex);
  EXPECT_EQ(read.tooltipKey, source.tooltipKey);
  ASSERT_EQ(read.tooltipTextIds.Count(), source.tooltipTextIds.Count());
  // The head is read straight away, so each source descriptor, scroll bars included, needs at
  // least one tooltip text.
  EXPECT_EQ(read.tooltipTextIds.Head()->value, source.tooltipTextIds.Head()->value);
  ASSERT_EQ(read.eventHooks.Count(), v >= 1.03f ? source.eventHooks.Count() : 0u);
  if (v >= 1.03f) {
    const EventHook& a = source.eventHooks.Head()->value;
    const EventHook& b = read.eventHooks.Head()->value;
    EXPECT_EQ(b.eventKind, a.eventKind);
    ASSERT_EQ(b.actions.Count(), a.actions.Count());
    EXPECT_TRUE(b.actions.Tail()->value == a.actions.Tail()->value);
  }
  // The counts must agree before the loop, which reads both descriptors at the same index.
  ASSERT_EQ(read.KeyCount(), source.KeyCount());
  for (uint32_t i = 0; i < source.KeyCount(); ++i) {
    const UIWidgetKey& a = *source.KeyAt(i);
    const UIWidgetKey& b = *read.KeyAt(i);
    EXPECT_EQ(b.time, a.time);
    EXPECT_EQ(b.position.x, a.position.x);
    EXPECT_EQ(b.position.w, a.position.w);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.color.argb, a.color.argb);
    EXPECT_EQ(b.disabledColor.argb, a.disabledColor.argb);
    // Old files hold only the type part's colours (for the drop-down list the
    // box text colours); the others keep the record's defaults.
    const UIRecordLayout::Layout* part = UIRecordLayout::TypePart(source.GetType(), v);
    const UIDropDownListKey dropDownDefaults;
    // KeyColor gives null past the type's last colour, which ends the loop for types with
    // different numbers of colours.
    for (uint32_t c = 0; source.KeyColor(a, c); ++c) {
      // From 1.06 on every key colour is expected back. Before that a colour is expected only if
      // the type part lists the field kKeyColor1 + c.
      bool held = v >= 1.06f;
      for (uint32_t j = 0; j < part->count; ++j) held |= part->slots[j].field == UIRecordLayout::kKeyColor1 + c;
      if (held) {
        EXPECT_EQ(read.KeyColor(b, c)->argb, source.KeyColor(a, c)->argb) << "colour " << c;
      } else {
        // The drop-down list is the one type allowed to have colours that an old file leaves out.
        ASSERT_EQ(source.GetType(), 6);
        EXPECT_EQ(read.KeyColor(b, c)->argb, dropDownDefaults.colors[c].argb) << "colour " << c;
      }
    }
  }
  // Stored descriptors have their keyframes in the track.
  EXPECT_EQ(read.keyTrack.First() != nullptr, read.KeyCount() > 0);
}

class EveryVersion : public testing::TestWithParam<float> {};

// Writes the sample at one version, reads it back and compares it with the source, then writes it
// again from both the read definition and a copy. Comparing bytes at the end also covers values
// that have no check of their own here.
TEST_P(EveryVersion, ReadsBackFieldForFieldAndCopiesEqual) {
  const float v = GetParam();
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  // What is read must not depend on the filler byte, so both extremes run through the same checks.
  for (uint8_t filler : {uint8_t(0x00), uint8_t(0xFF)}) {
    SCOPED_TRACE(testing::Message() << "version " << v << " filler " << int(filler));
    const std::vector<uint8_t> bytes = Build(sample, v, filler);
    ScreenDefinition read;
    ASSERT_TRUE(Load(read, bytes));
    EXPECT_EQ(read.textTableId, 17u);
    // The timeline length is in the file from 1.03; older files leave it at 0.
    EXPECT_EQ(read.timelineLength, v >= 1.03f ? 4000u : 0u);
    for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
      const bool present = v >= ScreenDefinition::BlockFirstVersion(b);
      // The sample has one descriptor in each block, so a block the version knows has one slot and
      // a later block has none.
      ASSERT_EQ(read.blocks[b].capacity, present ? 1u : 0u) << "block " << b;
      if (!present) continue;
      const UIWidgetDescriptor* source = Only(sample, b);
      const UIWidgetDescriptor* got = Only(read, b);
      ASSERT_TRUE(got);
      ExpectStoredFields(*source, *got, v);
      // Both blocks hold text lists, the drop-down list being derived from one. Their two scroll
      // bars are descriptors nested in the record, so the same helper checks them.
      if (b == 6 || b == 8) {
        auto& s = static_cast<const UITextListDescriptor&>(*source);
        auto& r = static_cast<const UITextListDescriptor&>(*got);
        ExpectStoredFields(s.verticalBar, r.verticalBar, v);
        ExpectStoredFields(s.horizontalBar, r.horizontalBar, v);
        EXPECT_EQ(r.itemTextIds.Count(), 2u);
        // A plain text list has its two keyframes here. For a drop-down list this base key set
        // must stay empty; its keyframes are compared through KeyAt in ExpectStoredFields.
        EXPECT_EQ(r.UITextListDescriptor::keySet.count, b == 6 ? 2u : 0u);
      }
      if (b == 7) {
        auto& s = static_cast<const UIListBoxDescriptor&>(*source);
        auto& r = static_cast<const UIListBoxDescriptor&>(*got);
        ExpectStoredFields(s.verticalBar, r.verticalBar, v);
        ExpectStoredFields(s.horizontalBar, r.horizontalBar, v);
        ASSERT_EQ(r.columnCount, 3u);
        EXPECT_EQ(r.columns[0].textId, -1);
        EXPECT_EQ(r.columns[1].textId, s.columns[1].textId);
        EXPECT_EQ(r.columns[1].textColor.argb, 0xFF00FF00u);
        EXPECT_EQ(r.columns[1].sortable, 0);
        EXPECT_EQ(r.columns[1].alignment, 2u);
        EXPECT_EQ(r.columns[2].sortable, 1);
        EXPECT_EQ(r.columns[2].alignment, 0u);
      }
    }
    EXPECT_EQ(read.tooltipWindows.capacity, v >= 1.01f ? 2u : 0u);
    if (v >= 1.01f) {
      const UITooltipWindowDescriptor& w = *read.tooltipWindows.used.Head()->value;
      EXPECT_TRUE(w.text.Equals(sample.tooltipWindows.used.Head()->value->text));
      // Words are compared as four raw bytes each, so one loop serves whatever types they hold.
      for (uint32_t i = 0; i < UITooltipWindowDescriptor::kWordCount; ++i)
        EXPECT_EQ(std::memcmp(w.Word(i), sample.tooltipWindows.used.Head()->value->Word(i), 4), 0) << "word " << i;
      EXPECT_EQ(read.tooltipWindows.used.Tail()->value->key, -1);
    }
    ASSERT_EQ(read.controlGroups.Count(), v >= 1.02f ? 2u : 0u);
    if (v >= 1.02f) {
      const ControlGroup& g = read.controlGroups.Head()->value;
      EXPECT_EQ(g.key, 5);
      // The sample's group is exclusive, but files before 1.04 do not carry the flag, so it reads
      // as 0.
      EXPECT_EQ(g.exclusive, v >= 1.04f ? 1 : 0);
      ASSERT_EQ(g.memberKeys.Count(), 2u);
      EXPECT_EQ(g.memberKeys.Tail()->value, 102u);
      EXPECT_EQ(g.width, 0.0f);
    }
    ASSERT_EQ(read.hitRegions.Count(), v >= 1.01f ? 2u : 0u);
    if (v >= 1.01f) {
      const HitRegion& r = read.hitRegions.Tail()->value;
      EXPECT_EQ(r.key, 2u);
      EXPECT_EQ(r.rect.minY, 0.25f);
      EXPECT_EQ(r.rect.maxX, 1.0f);
      EXPECT_EQ(r.disabled, 1);
    }
    ASSERT_EQ(read.timedEntryCount, v >= 1.03f ? 3u : 0u);
    if (v >= 1.03f) {
      // Time order in the track, file order in the array.
      TimedEntry* e = read.FirstTimedEntry();
      ASSERT_TRUE(e);
      EXPECT_EQ(e->key, 10u);
      // Next continues from where FirstTimedEntry left the track, so no other walk may come
      // between the two calls.
      e = static_cast<TimedEntry*>(read.timedEntryTrack.Next());
      ASSERT_TRUE(e);
      EXPECT_EQ(e->key, 12u);
      EXPECT_EQ(e->unskippable, 0);
      EXPECT_EQ(read.timedEntries[1].blocksInput, 1);
      EXPECT_EQ(read.timedEntries[1].actions.Head()->value.type, 1u);
    }
    // What was read writes the same file, and a copy writes what the original does.
    EXPECT_EQ(Build(read, v, filler), bytes);
    ScreenDefinition copy;
    copy.CopyFrom(read);
    EXPECT_EQ(copy.definitionIndex, -1);
    // Both are written at the newest version, so fields that the version under test does not store
    // are compared too.
    EXPECT_EQ(Build(copy, 1.09f), Build(read, 1.09f));
    EXPECT_EQ(copy.CountWidgetDescriptors(), read.CountWidgetDescriptors());
  }
}

// Each version is a test of its own, so a fatal failure at one does not keep the others from
// running.
INSTANTIATE_TEST_SUITE_P(Versions, EveryVersion, testing::ValuesIn(kVersions));

// Offsets typed here from the layouts as documented, so a wrong entry in the
// shared layout tables shows up even though reader and writer agree.
size_t CommonSize(float v) {
  // This comes to 25 bytes, one more than at 1.02, where a key is stored and the name is gone.
  if (v < 1.02f) return 5 + 16 + 4;  // an empty name
  if (v < 1.03f) return 24;
  // The two steps of four bytes, at 1.03 and 1.05, fall where event hooks and inputIgnored begin
  // to be read back.
  if (v < 1.05f) return 28;
  return 32;
}

// The first record of a block in a file where every earlier block is empty.
size_t FirstRecord(float v, uint32_t block) {
  // The file starts with 16 fixed bytes, and from 1.03 the timeline length adds four.
  size_t at = 12 + 4 + (v >= 1.03f ? 4 : 0);
  for (uint32_t b = 0; b < block; ++b)
    if (v >= ScreenDefinition::BlockFirstVersion(b)) at += 4;
  // An empty block takes just its four-byte count, and the last 4 skips the count of the block
  // itself. For block 1 at 1.00 this gives 16 + 4 + 4 = 24; the common part of 25 bytes then puts
  // the type part at 49.
  return at + 4;
}

// One change to the written bytes: a single byte for flags, or else a whole little-endian word.
struct Patch {
  size_t offset;  // from the type part of the record
  uint32_t value;
  bool byte;
};

// One record written with default values, patched at typed offsets and read back. A null setup
// leaves the descriptor as created.
struct LayoutCase {
  const char* name;
  float version;
  uint32_t block;
  std::function<void(UIWidgetDescriptor&)> setup;
  size_t typePartShift;  // where the patched type part sits after the common part
  std::vector<Patch> patches;
  std::function<void(const UIWidgetDescriptor&)> check;
};

// Two keyframes, so the checks can see that a colour held once in the type part reaches both of
// them.
void TwoKeys(UIWidgetDescriptor& d) {
  UIListBoxKey k;  // big enough for any record type's copy
  ASSERT_TRUE(d.AddKey(k, 0.0f));
  ASSERT_TRUE(d.AddKey(k, 1.0f));
}

// Gives the bit pattern to patch in for a float; 0.5f becomes 0x3F000000.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A scroll-bar record with no ids and no keys.
size_t BarRecord(float v) { return CommonSize(v) + 44 + 4; }

// Each case writes a file with a single record, overwrites chosen bytes and checks which fields
// changed after reading. Offsets count from the type part, so they do not depend on the block or
// on the size of the common part.
TEST(ScreenLayouts, FieldsSitAtTheirDocumentedOffsets) {
  const std::vector<LayoutCase> cases = {
      {"label 1.04 shrinks, no wrap", 1.04f, 4, nullptr, 0, {{44, 1, true}, {41, 1, true}, {36, 9, false}},
       [](const UIWidgetDescriptor& d) {
         // Two flag bytes are set, yet wrap must stay 0 at this version. In the 1.07 case two
         // neighbouring bytes turn on both flags.
         auto& l = static_cast<const UILabelDescriptor&>(d);
         EXPECT_EQ(l.shrinkToFit, 1);
         EXPECT_EQ(l.wrap, 0);
         EXPECT_EQ(l.imageIndex, 9);
       }},
      {"label 1.07 shrinks and wraps", 1.07f, 4, nullptr, 0, {{40, 1, true}, {41, 1, true}, {24, Bits(0.5f), false}},
       [](const UIWidgetDescriptor& d) {
         auto& l = static_cast<const UILabelDescriptor&>(d);
         EXPECT_EQ(l.shrinkToFit, 1);
         EXPECT_EQ(l.wrap, 1);
         EXPECT_EQ(l.offsetX, 0.5f);
       }},
      {"label 1.00 key colours from the type part", 1.00f, 4, TwoKeys, 0,
       {{0, 0xFF112233u, false}, {4, 0xFF445566u, false}},
       [](const UIWidgetDescriptor& d) {
         // The file holds each colour once, at offsets 0 and 4, and reading must copy it into both
         // keyframes.
         for (uint32_t i = 0; i < 2; ++i) {
           EXPECT_EQ(d.KeyColor(*d.KeyAt(i), 0)->argb, 0xFF112233u);
           EXPECT_EQ(d.KeyColor(*d.KeyAt(i), 1)->argb, 0xFF445566u);
         }
       }},
      {"button 1.00 own fields", 1.00f, 1, nullptr, 0,
       {{45, 1, true}, {46, 1, true}, {47, 1, true}, {48, 4, false}, {52, 7, false}, {56, 8, false}, {60, 3, false},
        {36, 1, false}, {40, 1, false}},
       [](const UIWidgetDescriptor& d) {
         auto& b = static_cast<const UIButtonDescriptor&>(d);
         // Each flag was patched to 1, so the sum is 3 when all three bytes were found.
         EXPECT_EQ(b.hoverEnabled + b.pressTransform + b.toggle, 3);
         EXPECT_EQ(b.imageIndex, 4);
         EXPECT_EQ(b.pressedImage, 7);
         EXPECT_EQ(b.hoverImage, 8);
         EXPECT_EQ(b.fontIndex, 3);
         // From here on the fields are not stored at 1.00 and must show their defaults. The words
         // patched to 1 at offsets 36 and 40 must not end up in horizontalAlign.
         EXPECT_EQ(b.keepFaceUnderHover, 0);
         EXPECT_EQ(b.pressedHoverImage, -1);
         EXPECT_EQ(b.buttonOffsetX, 0.005f);
         EXPECT_EQ(b.buttonScaleY, 1.0f);
         EXPECT_EQ(b.hoverColor.argb, 0xFFFFFFFFu);
         EXPECT_EQ(b.horizontalAlign, 0u);
       }},
      {"edit box 1.09 password", 1.09f, 5, nullptr, 0, {{24, 1, true}, {28, 64, false}},
       [](const UIWidgetDescriptor& d) {
         // With the password flag at offset 24, the maximum length sits at 28.
         auto& e = static_cast<const UIEditBoxDescriptor&>(d);
         EXPECT_EQ(e.password, 1);
         EXPECT_EQ(e.maxLength, 64u);
       }},
      {"edit box 1.08 has no password", 1.08f, 5, nullptr, 0, {{24, 1, false}},
       [](const UIWidgetDescriptor& d) {
         // Without the password flag the maximum length itself is at offset 24, so the patched 1
         // must arrive there and leave password off.
         auto& e = static_cast<const UIEditBoxDescriptor&>(d);
         EXPECT_EQ(e.password, 0);
         EXPECT_EQ(e.maxLength, 1u);
       }},
      {"text list 1.02 ignores multiSelect", 1.02f, 6, nullptr, 0, {{3, 1, true}, {52, 6, false}},
       [](const UIWidgetDescriptor& d) {
         // Byte 3 is set here as in the next case, but it counts as multiSelect only from 1.03.
         auto& t = static_cast<const UITextListDescriptor&>(d);
         EXPECT_EQ(t.multiSelect, 0);
         EXPECT_EQ(t.fontIndex, 6);
       }},
      {"text list 1.03 multiSelect", 1.03f, 6, nullptr, 0, {{3, 1, true}},
       [](const UIWidgetDescriptor& d) { EXPECT_EQ(static_cast<const UITextListDescriptor&>(d).multiSelect, 1); }},
      {"scroll bar that clears vertical", 1.06f, 6, nullptr, 40 + 4 + CommonSize(1.06f), {{0, 0, true}, {1, 1, true}},
       [](const UIWidgetDescriptor& d) {
         // The bar is a full record inside the list's record, so its own common part is skipped as
         // well: 40 + 4 + 32 = 76 bytes to the vertical bar's type part. The horizontal bar is not
         // patched and keeps its value.
         auto& t = static_cast<const UITextListDescriptor&>(d);
         EXPECT_EQ(t.verticalBar.vertical, 0);
         EXPECT_EQ(t.verticalBar.snapToStep, 1);
         EXPECT_EQ(t.horizontalBar.vertical, 0);
       }},
      {"drop-down 1.00 keeps the list height", 1.00f, 8, nullptr, 56 + 4 + 2 * BarRecord(1.00f) + 4,
       {{12, Bits(0.125f), false}, {16, Bits(0.5f), false}, {44, 2, false}},
       [](const UIWidgetDescriptor& d) {
         // At 1.00 the word at offset 16 is textMargin; in the next case, at 1.01, the same word
         // is listHeight. So the list height keeps 0.25 here. The shift is 56 + 4, two bars of 25
         // + 44 + 4 = 73 bytes each, and 4 more, 210 in all.
         auto& dd = static_cast<const UIDropDownListDescriptor&>(d);
         EXPECT_EQ(dd.textHeight, 0.125f);
         EXPECT_EQ(dd.listHeight, 0.25f);
         EXPECT_EQ(dd.textMargin, 0.5f);
         EXPECT_EQ(dd.fontIndex, 2);
       }},
      {"drop-down 1.01 list height", 1.01f, 8, nullptr, 56 + 4 + 2 * BarRecord(1.01f) + 4, {{16, Bits(0.5f), false}},
       [](const UIWidgetDescriptor& d) { EXPECT_EQ(static_cast<const UIDropDownListDescriptor&>(d).listHeight, 0.5f); }},
      {"list box 1.05 colour order", 1.05f, 7, TwoKeys, 0,
       {{48, 0xA, false}, {52, 0xB, false}, {56, 0xC, false}, {60, 0xD, false}, {64, 0xE, false}, {68, 0xF, false},
        {96, 5, false}},
       [](const UIWidgetDescriptor& d) {
         // The file's colour order differs from the key's. The words at 56, 60 and 64 become
         // colours 0 to 2, those at 48 and 52 become colours 3 and 4, and the one at 68 stays
         // last.
         const uint32_t expected[6] = {0xC, 0xD, 0xE, 0xA, 0xB, 0xF};
         for (uint32_t i = 0; i < 2; ++i)
           for (uint32_t c = 0; c < 6; ++c) EXPECT_EQ(d.KeyColor(*d.KeyAt(i), c)->argb, expected[c]) << c;
         EXPECT_EQ(static_cast<const UIListBoxDescriptor&>(d).fontIndex, 5);
       }},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenDefinition def;
    // Only this block gets a descriptor, which is what FirstRecord relies on when it counts
    // earlier blocks as empty.
    ASSERT_TRUE(def.PrepareBlock(c.block, 1));
    std::unique_ptr<UIWidgetDescriptor> d = ScreenDefinition::CreateDescriptor(ScreenDefinition::BlockWidgetType(c.block));
    if (c.setup) c.setup(*d);
    ASSERT_TRUE(def.AddDescriptor(c.block, *d));
    kit::ScreenWriteOptions o;
    o.version = c.version;
    // CommonSize counts an empty name for versions below 1.02, so the writer must not put one in.
    o.name.clear();
    std::vector<uint8_t> bytes = kit::BuildScreen(def, o);
    const size_t part = FirstRecord(c.version, c.block) + CommonSize(c.version) + c.typePartShift;
    for (const Patch& p : c.patches) {
      // Checks room for a whole word even for a byte patch, so a wrong offset stops the test
      // before it writes past the buffer.
      ASSERT_LT(part + p.offset + 3, bytes.size());
      // Words go in lowest byte first: 9 is written as 09 00 00 00.
      if (p.byte) bytes[part + p.offset] = uint8_t(p.value);
      else for (int i = 0; i < 4; ++i) bytes[part + p.offset + i] = uint8_t(p.value >> (8 * i));
    }
    ScreenDefinition read;
    ASSERT_TRUE(Load(read, bytes));
    ASSERT_TRUE(Only(read, c.block));
    c.check(*Only(read, c.block));
  }
}

TEST(ScreenFile, HeaderAndVersionRanges) {
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  struct Case {
    float version;
    bool ok;
  };
  // Versions between two known ones, such as 1.005, are accepted, while anything below 1.00 or
  // above 1.09 is refused. NaN fails every ordered comparison, so a test for too low or too high
  // alone would let it through.
  for (const Case& c : {Case{0.99f, false}, Case{1.095f, false}, Case{1.1f, false}, Case{std::nanf(""), false},
                        Case{1.0f, true}, Case{1.005f, true}, Case{1.09f, true}}) {
    SCOPED_TRACE(c.version);
    ScreenDefinition read;
    EXPECT_EQ(Load(read, Build(sample, c.version)), c.ok);
  }
  std::vector<uint8_t> bytes = Build(sample, 1.09f);
  ScreenDefinition read;
  bytes[4] = 'X';  // the tag
  EXPECT_FALSE(Load(read, bytes));
  // The tag is restored before the magic is spoiled, so each failed load has a single cause.
  bytes[4] = 'S';
  bytes[0] = 'X';  // the magic
  EXPECT_FALSE(Load(read, bytes));
}

TEST(ScreenFile, EmptyListsAndOldFiles) {
  // Every count 0: no slots, no groups, no regions, no entries.
  ScreenDefinition empty;
  for (float v : {1.00f, 1.09f}) {
    ScreenDefinition read;
    ASSERT_TRUE(Load(read, Build(empty, v)));
    EXPECT_EQ(read.CountWidgetDescriptors(), 0u);
    for (const auto& b : read.blocks) EXPECT_TRUE(b.slots.empty());
    EXPECT_EQ(read.timedEntryCount, 0u);
    EXPECT_EQ(read.FirstTimedEntry(), nullptr);
  }
}

// Below 1.02 keys are handed out while reading, from a count that runs on from one load to the
// next. Two loads of the same bytes therefore share no keys. If the list gets key k, its bars get
// k + 1 and k + 2.
TEST(ScreenFile, OldFilesTakeNewKeysOnEveryLoad) {
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  for (float v : {1.00f, 1.01f}) {
    const std::vector<uint8_t> bytes = Build(sample, v);
    ScreenDefinition first, second;
    ASSERT_TRUE(Load(first, bytes));
    ASSERT_TRUE(Load(second, bytes));
    const auto* a = static_cast<const UITextListDescriptor*>(Only(first, 6));
    const auto* b = static_cast<const UITextListDescriptor*>(Only(second, 6));
    // The list and each of its bars took a key, in record order.
    EXPECT_EQ(a->verticalBar.key, a->key + 1);
    EXPECT_EQ(a->horizontalBar.key, a->key + 2);
    EXPECT_GT(b->key, a->horizontalBar.key);
    // The first descriptor of the second load comes after the last one of the first load.
    EXPECT_GT(Only(second, 0)->key, Only(first, 10)->key);  // the last block of these versions
  }
}

// Entries are set in the array and not entered into the track, so repeated and NaN times reach the
// file as given. Both vectors need the same length.
std::vector<uint8_t> WithTimedEntries(const std::vector<float>& times, const std::vector<uint32_t>& keys) {
  ScreenDefinition def;
  def.PrepareTimedEntries(uint32_t(times.size()));
  for (size_t i = 0; i < times.size(); ++i) {
    def.timedEntries[i].time = times[i];
    def.timedEntries[i].key = keys[i];
  }
  return Build(def, 1.09f);
}

TEST(ScreenFile, TimedEntriesOutsideTheTrackNeverFire) {
  const float nan = std::nanf("");
  ScreenDefinition read;
  // A repeated time keeps the first; a NaN time stays out of the track.
  ASSERT_TRUE(Load(read, WithTimedEntries({0.5f, 0.5f, nan, 0.25f}, {1, 2, 3, 4})));
  EXPECT_EQ(read.timedEntryCount, 4u);
  // The search goes through the track and not the array. Keys 2 and 3 are therefore not found,
  // although their entries were loaded.
  EXPECT_EQ(read.FindTimedEntry(1), &read.timedEntries[0]);
  EXPECT_EQ(read.FindTimedEntry(2), nullptr);
  EXPECT_EQ(read.FindTimedEntry(3), nullptr);
  EXPECT_EQ(read.FindTimedEntry(99), nullptr);
  EXPECT_EQ(read.FirstTimedEntry()->key, 4u);
  int inTrack = 0;
  for (TimedEntry* e = read.FirstTimedEntry(); e; e = static_cast<TimedEntry*>(read.timedEntryTrack.Next())) ++inTrack;
  // The two are key 4 at 0.25 and key 1 at 0.5.
  EXPECT_EQ(inTrack, 2);
  // The same key twice: the earlier one in time is found.
  ASSERT_TRUE(Load(read, WithTimedEntries({0.75f, 0.125f}, {7, 7})));
  EXPECT_EQ(read.FindTimedEntry(7), &read.timedEntries[1]);
  // The track holds 32 entries; the rest stay in the array.
  std::vector<float> times;
  std::vector<uint32_t> keys;
  for (uint32_t i = 0; i < 40; ++i) {
    // Multiples of 1/64 are exact in a float, so the 40 times are distinct and already in order.
    // Entries 0 to 31 fill the track and 32 is the first left out.
    times.push_back(float(i) / 64.0f);
    keys.push_back(i);
  }
  ASSERT_TRUE(Load(read, WithTimedEntries(times, keys)));
  EXPECT_EQ(read.timedEntryCount, 40u);
  EXPECT_TRUE(read.FindTimedEntry(31));
  EXPECT_FALSE(read.FindTimedEntry(32));
}

// Tries every shorter length of every version's file, from no bytes to one byte missing, so a
// failure can fall inside any record or list.
TEST(ScreenFile, EveryCutFailsAndResetEmptiesWhatWasRead) {
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  for (float v : kVersions) {
    SCOPED_TRACE(v);
    const std::vector<uint8_t> bytes = Build(sample, v);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      ScreenDefinition read;
      // The reader is told of only the first cut bytes; the buffer itself stays whole.
      Z_ByteReader in(bytes.data(), cut);
      ASSERT_FALSE(read.Read(in)) << "cut at " << cut;
      // A failed read may leave some lists filled, and Reset must clear those just as it does
      // after a full load.
      read.Reset();
      EXPECT_EQ(read.CountWidgetDescriptors(), 0u);
      EXPECT_EQ(read.tooltipWindows.capacity, 0u);
      EXPECT_EQ(read.controlGroups.Count() + read.hitRegions.Count() + read.timedEntryCount, 0u);
    }
  }
}

// Every u32 of a file set to a huge count: loads fail or succeed, never allocate
// beyond the file (the sanitizer run catches an allocation that size).
TEST(ScreenFile, HugeCountsAreRefusedBeforeAllocating) {
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  const std::vector<uint8_t> bytes = Build(sample, 1.09f);
  // The first descriptor list's count, then every other word position.
  const size_t firstCount = 12 + 4 + 4;
  // The positions run 20, 21, 25, 29 and so on, up to the last one with four bytes left.
  for (size_t at = firstCount; at + 4 <= bytes.size(); at += (at == firstCount ? 1 : 4)) {
    std::vector<uint8_t> patched = bytes;
    for (int i = 0; i < 4; ++i) patched[at + i] = 0xFF;
    ScreenDefinition read;
    Z_ByteReader in(patched.data(), patched.size());
    // Only the first position is known to be a count, which must be refused. Elsewhere the word
    // may be a plain value for which all bits set is acceptable, so either result is fine.
    if (at == firstCount) EXPECT_FALSE(read.Read(in));
    else (void)read.Read(in);
  }
}

TEST(ScreenFile, LoadsFromArchiveEntriesAndDiskFiles) {
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  kit::QvxWriter writer;
  // Three bytes end inside the header, so entry 0 exists but cannot be read.
  writer.Add(u"Screens", u"Bad.scr", {1, 2, 3}, false);
  writer.Add(u"Screens", u"Main.scr", Build(sample, 1.05f), true);
  KitArchiveFile archive(writer);
  ASSERT_TRUE(archive.Get());
  ScreenDefinition def;
  EXPECT_FALSE(def.LoadFromArchive(1, nullptr));
  EXPECT_FALSE(def.LoadFromArchive(0, archive.Get()));
  // Neither a null archive nor an unreadable entry may leave an index behind; it is set only once
  // a load succeeds.
  EXPECT_EQ(def.definitionIndex, -1);
  def.Reset();
  ASSERT_TRUE(def.LoadFromArchive(1, archive.Get()));
  EXPECT_EQ(def.definitionIndex, 1);
  EXPECT_EQ(def.CountWidgetDescriptors(), 12u);
  EXPECT_EQ(def.timelineLength, 4000u);

  const std::string path = testing::TempDir() + "screen-test.scr";
  {
    const std::vector<uint8_t> bytes = Build(sample, 1.02f);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the data, which has to be on disk before LoadFromFile opens the same path.
    std::fclose(f);
  }
  ScreenDefinition disk;
  Z_String diskPath;
  diskPath = path.c_str();
  ASSERT_TRUE(disk.LoadFromFile(diskPath));
  // A file from disk has no archive entry, so the index stays at -1.
  EXPECT_EQ(disk.definitionIndex, -1);
  // One fewer than the 12 of the 1.05 file above, since one block does not exist yet at 1.02.
  EXPECT_EQ(disk.CountWidgetDescriptors(), 11u);
  std::remove(path.c_str());
}

}  // namespace

/*
 * Builds screen definitions for a demo game and a sample with nearly all parts filled, and writes
 * any definition as the bytes of a screen file in a chosen format version. The Demo functions fill
 * a ScreenDefinition by preparing a block and then adding descriptors to it; BuildScreen walks
 * that definition and sends each widget through WriteDescriptorRecord, which picks the record's
 * shape by widget type. The version in ScreenWriteOptions decides which sections and fields appear
 * at all. AddDemoScreens drives the whole, adding the finished screens to an archive in which a
 * screen's number is its position, so the order of the calls there is part of the data.
 */
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "tools/kit/KitFrontEndTexts.h"
#include "tools/kit/KitHudPanels.h"
#include "tools/kit/KitHudScreen.h"
#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitMenuBuilder.h"
#include "tools/kit/KitNetworkScreens.h"
#include "tools/kit/KitStagingScreens.h"
#include "tools/kit/KitOnlineMenus.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFileHeader.h"
#include "tools/kit/KitGallery.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIChoiceListDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIEffectDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIModelViewDescriptor.h"
#include "ui/UIProgressBarDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UISliderDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {
namespace {

using F = UIRecordLayout::Field;

// Fills the gap behind one-byte flags up to the next four-byte step. The value comes from the
// options, so a caller can put something other than zero in bytes that carry no field.
void WriteFiller(Z_ByteWriter& out, uint32_t count, uint8_t filler) {
  for (uint32_t i = 0; i < count; ++i) out.WriteU8(filler);
}

// An empty list still writes its count, a single zero word.
void WriteIds(Z_ByteWriter& out, const Z_ValueList<uint32_t>& ids) {
  out.WriteU32(ids.Count());
  for (auto* n = ids.Head(); n; n = n->next) out.WriteU32(n->value);
}

// Takes 4 + 12 × n bytes for n actions. Event hooks and timed entries both use this form.
void WriteActions(Z_ByteWriter& out, const Z_ValueList<ScreenAction>& actions) {
  out.WriteU32(actions.Count());
  for (auto* n = actions.Head(); n; n = n->next) {
    out.WriteU32(n->value.type);
    out.WriteU32(n->value.key);
    out.WriteU32(n->value.arg);
  }
}

// The part each widget record starts with. Fields came in with format versions, so the tests here
// must stay in step with those in BuildScreen. Both sides of each comparison are floats, so a
// version given as 1.02f is exactly equal to the limit and counts as new.
void WriteCommon(Z_ByteWriter& out, const UIWidgetDescriptor& d, const ScreenWriteOptions& o) {
  const float v = o.version;
  // Before 1.02 a widget is written with a name string in the place of its numeric key. A
  // descriptor holds a key, so the name comes from the options and is the same for the widgets of
  // one file.
  if (v < 1.02f) {
    Z_String name;
    name = o.name.c_str();
    name.Save(out);
  } else {
    out.WriteI32(d.key);
  }
  out.WriteI32(d.id);
  out.WriteU32(d.layer);
  if (v >= 1.05f) {
    out.WriteU8(d.inputIgnored);
    // The flag and three filler bytes together take one four-byte step.
    WriteFiller(out, 3, o.filler);
  }
  out.WriteI32(d.tabIndex);
  out.WriteI32(d.tooltipKey);
  WriteIds(out, d.tooltipTextIds);
  // Before 1.03 the common part ends with the tooltip texts: not even a zero hook count is
  // written.
  if (v < 1.03f) return;
  out.WriteU32(d.eventHooks.Count());
  for (auto* n = d.eventHooks.Head(); n; n = n->next) {
    out.WriteI32(n->value.eventKind);
    WriteActions(out, n->value.actions);
  }
}

// The appended colours an old file keeps in the type part: the first
// keyframe's, or the record's defaults without keyframes.
template <typename Key>
void TypePartColors(const UIKeySet<Key>& set, Z_Color colors[6]) {
  const Key fresh;
  const Key& k = set.count ? set.keys[0] : fresh;
  // Colours past kColorCount are left as the caller declared them. The array has six places so
  // that one size serves the key types used here.
  for (uint32_t c = 0; c < Key::kColorCount; ++c) colors[c] = k.Colors()[c];
}

// The layout number is passed in instead of taken from the descriptor, because a drop-down list
// writes two type parts, 4 and then 6. A type with no layout in this version writes nothing.
void WriteTypePart(Z_ByteWriter& out, const UIWidgetDescriptor& d, int32_t layoutType, Z_Color colors[6],
                   const ScreenWriteOptions& o) {
  const UIRecordLayout::Layout* layout = UIRecordLayout::TypePart(layoutType, o.version);
  if (!layout) return;
  UIRecordLayout::WriteBlock(out, *layout, o.filler, [&](F f) {
    // Key colours are answered from the array and other fields by the descriptor. The subtraction
    // turns the field into an index, so the six colour names must stay consecutive: the third
    // gives colors[2].
    if (f >= F::kKeyColor1 && f <= F::kKeyColor6) return UIRecordLayout::Bind(colors[f - F::kKeyColor1]);
    return d.Field(layoutType, f);
  });
}

template <typename Key>
void WriteKeys(Z_ByteWriter& out, const UIKeySet<Key>& set, const ScreenWriteOptions& o) {
  // The layout depends on the version and on how many colours the key type carries, so it is
  // worked out once for the whole set.
  out.WriteU32(set.count);
  const UIRecordLayout::Layout layout = UIRecordLayout::KeyFrame(o.version, Key::kColorCount);
  for (uint32_t i = 0; i < set.count; ++i) {
    // The fields are bound to a local copy, which has to live until WriteBlock returns. Binding to
    // it keeps the writing away from the set's own key.
    Key k = set.keys[i];
    UIRecordLayout::WriteBlock(out, layout, o.filler, [&k](F f) { return UIKeySet<Key>::BindField(k, f); });
  }
}

// Common part, type part, extras, keyframes.
template <typename D, typename Extras>
void WriteRecord(Z_ByteWriter& out, const D& d, const ScreenWriteOptions& o, Extras extras) {
  // The colours are gathered before anything is written because the type part, which may hold
  // them, stands ahead of the keyframes they come from. The extras callback runs between those two
  // parts, where lists and nested bars belong.
  Z_Color colors[6];
  TypePartColors(d.keySet, colors);
  WriteCommon(out, d, o);
  WriteTypePart(out, d, d.GetType(), colors, o);
  extras();
  WriteKeys(out, d.keySet, o);
}

// For the types with nothing between type part and keyframes. The cast is unchecked, so the case
// in WriteDescriptorRecord must name the class that belongs to the type number.
template <typename D>
void WriteSimple(Z_ByteWriter& out, const UIWidgetDescriptor& d, const ScreenWriteOptions& o) {
  WriteRecord(out, static_cast<const D&>(d), o, [] {});
}

// Serves as the whole record of type 4 and as the first half of type 6. That is why the layout
// number is a fixed 4: for a drop-down list GetType() would give 6 and pick the wrong layout. The
// two bars are full widget records of their own and stand before the list's keyframes.
void WriteTextList(Z_ByteWriter& out, const UITextListDescriptor& d, const ScreenWriteOptions& o) {
  Z_Color colors[6];
  TypePartColors(d.UITextListDescriptor::keySet, colors);
  WriteCommon(out, d, o);
  WriteTypePart(out, d, 4, colors, o);
  WriteIds(out, d.itemTextIds);
  WriteDescriptorRecord(out, d.verticalBar, o);
  WriteDescriptorRecord(out, d.horizontalBar, o);
  WriteKeys(out, d.UITextListDescriptor::keySet, o);
}

// The text-list half goes out complete, with its common part and keyframes, and then the type-6
// part with a keyframe set of its own. The common part is not repeated. The colours are gathered
// anew, since this half takes them from d.keySet and not from the set the first half used.
void WriteDropDown(Z_ByteWriter& out, const UIDropDownListDescriptor& d, const ScreenWriteOptions& o) {
  WriteTextList(out, d, o);
  Z_Color colors[6];
  TypePartColors(d.keySet, colors);
  WriteTypePart(out, d, 6, colors, o);
  WriteKeys(out, d.keySet, o);
}

void WriteListBox(Z_ByteWriter& out, const UIListBoxDescriptor& d, const ScreenWriteOptions& o) {
  WriteRecord(out, d, o, [&] {
    // The columns and both bars are this type's extras, so they end up ahead of the box's
    // keyframes. columnCount is trusted as the length of the columns array and must not exceed it.
    out.WriteU32(d.columnCount);
    for (uint32_t i = 0; i < d.columnCount; ++i) {
      UIListColumnDescriptor c = d.columns[i];
      UIRecordLayout::WriteBlock(out, UIRecordLayout::Column(), o.filler, [&c](F f) { return c.Field(f); });
    }
    WriteDescriptorRecord(out, d.verticalBar, o);
    WriteDescriptorRecord(out, d.horizontalBar, o);
  });
}

void WriteTooltipWindow(Z_ByteWriter& out, const UITooltipWindowDescriptor& w) {
  w.text.Save(out);
  for (uint32_t i = 0; i < UITooltipWindowDescriptor::kWordCount; ++i) {
    uint32_t word = 0;
    // The words are copied bit for bit, so whole numbers and floats share one loop without
    // conversion: a field holding 0.5f goes out as 0x3F000000.
    std::memcpy(&word, w.Word(i), 4);
    out.WriteU32(word);
  }
}

}  // namespace

// Chooses the record's shape by widget type, for the widgets of a screen and for the bars inside
// lists, which come back here from WriteTextList and WriteListBox. The list types have writers of
// their own because of their nested parts. A new type needs a case here: callers have already
// written their count, and the default branch adds no bytes.
void WriteDescriptorRecord(Z_ByteWriter& out, const UIWidgetDescriptor& d, const ScreenWriteOptions& o) {
  switch (d.GetType()) {
    case 0: WriteSimple<UIImageDescriptor>(out, d, o); break;
    case 1: WriteSimple<UIButtonDescriptor>(out, d, o); break;
    case 2: WriteSimple<UILabelDescriptor>(out, d, o); break;
    case 3: WriteSimple<UIEditBoxDescriptor>(out, d, o); break;
    case 4: WriteTextList(out, static_cast<const UITextListDescriptor&>(d), o); break;
    case 5: WriteListBox(out, static_cast<const UIListBoxDescriptor&>(d), o); break;
    case 6: WriteDropDown(out, static_cast<const UIDropDownListDescriptor&>(d), o); break;
    case 7: WriteSimple<UIScrollBarDescriptor>(out, d, o); break;
    case 8: WriteSimple<UICheckBoxDescriptor>(out, d, o); break;
    case 9: WriteSimple<UISliderDescriptor>(out, d, o); break;
    case 10: {
      const auto& c = static_cast<const UIChoiceListDescriptor&>(d);
      WriteRecord(out, c, o, [&] { WriteIds(out, c.itemTextIds); });
      break;
    }
    case 11: WriteSimple<UIProgressBarDescriptor>(out, d, o); break;
    case 12: WriteSimple<UIModelViewDescriptor>(out, d, o); break;
    case 13: WriteSimple<UIEffectDescriptor>(out, d, o); break;
    default: break;
  }
}

std::vector<uint8_t> BuildScreen(const ScreenDefinition& def, const ScreenWriteOptions& o) {
  const float v = o.version;
  Z_ByteWriter out;
  WriteFileHeader(out, "SCRN", v);
  out.WriteU32(def.textTableId);
  if (v >= 1.03f) out.WriteU32(def.timelineLength);
  for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
    // A block newer than the file leaves no trace, not even a zero count. A block the version
    // knows writes its count even when it holds no widgets.
    if (v < ScreenDefinition::BlockFirstVersion(b)) continue;
    out.WriteU32(def.blocks[b].used.Count());
    for (auto* n = def.blocks[b].used.Head(); n; n = n->next) WriteDescriptorRecord(out, *n->value, o);
  }
  if (v >= 1.01f) {
    out.WriteU32(def.tooltipWindows.used.Count());
    for (auto* n = def.tooltipWindows.used.Head(); n; n = n->next) WriteTooltipWindow(out, *n->value);
  }
  if (v >= 1.02f) {
    out.WriteU32(def.controlGroups.Count());
    for (auto* n = def.controlGroups.Head(); n; n = n->next) {
      out.WriteI32(n->value.key);
      // Before 1.04 a group is just its key and its members.
      if (v >= 1.04f) out.WriteU8(n->value.exclusive);
      WriteIds(out, n->value.memberKeys);
    }
  }
  if (v >= 1.01f) {
    out.WriteU32(def.hitRegions.Count());
    for (auto* n = def.hitRegions.Head(); n; n = n->next) {
      const HitRegion& r = n->value;
      out.WriteU32(r.key);
      out.WriteF32(r.rect.minX);
      out.WriteF32(r.rect.minY);
      out.WriteF32(r.rect.maxX);
      out.WriteF32(r.rect.maxY);
      out.WriteU8(r.disabled);
      // Key, four floats, the flag and this filler make 24 bytes a region.
      WriteFiller(out, 3, o.filler);
    }
  }
  if (v >= 1.03f) {
    out.WriteU32(def.timedEntryCount);
    for (uint32_t i = 0; i < def.timedEntryCount; ++i) {
      const TimedEntry& e = def.timedEntries[i];
      out.WriteF32(e.time);
      out.WriteU32(e.key);
      out.WriteU8(e.blocksInput);
      out.WriteU8(e.unskippable);
      // Two flags and two filler bytes fill one four-byte step, so the action list starts 12 bytes
      // into the entry.
      WriteFiller(out, 2, o.filler);
      WriteActions(out, e.actions);
    }
  }
  return out.Bytes();
}

}  // namespace kit

namespace kit {
namespace {

// Gives each field of the type's newest layout a value of its own, so that a field written in the
// wrong place or left out shows up when the data is compared. The seed is shared by reference and
// goes on counting from widget to widget.
void ScrambleTypePart(UIWidgetDescriptor& d, int32_t layoutType, uint32_t& seed) {
  const UIRecordLayout::Layout* layout = UIRecordLayout::NewestTypePart(layoutType);
  for (uint32_t i = 0; layout && i < layout->count; ++i) {
    const UIRecordLayout::FieldRef ref = d.Field(layoutType, layout->slots[i].field);
    // A field the descriptor has no storage for is passed over and does not use up a seed value.
    if (!ref.address) continue;
    ++seed;
    // One-byte fields get 2 to 201, which keeps them off 0 and 1: seed 200 gives 2 and seed 201
    // gives 3. Values repeat after 200 steps.
    if (ref.width == 1) {
      *static_cast<uint8_t*>(ref.address) = uint8_t(2 + seed % 200);
    } else {
      // Fields of any other width get the four bytes of a float, also where the field holds a
      // whole number. Seed 7 stores the bits of 7.5f.
      const float value = 0.5f + float(seed);
      std::memcpy(ref.address, &value, 4);
    }
  }
}

// Replaces a set with two keyframes at times 0 and 1 whose values differ from each other. With
// seed 10 the x positions are 1.0 and 1.1, the widths 0.25 and 1.25, and the colours 0xFF10203A
// and 0xFF10203B.
template <typename Key>
void FillKeys(UIKeySet<Key>& set, Z_KeyTrack& track, uint32_t seed) {
  set.Free();
  set.keys.reset(new Key[2]);
  set.count = 2;
  for (uint32_t i = 0; i < 2; ++i) {
    Key& k = set.keys[i];
    k.time = i ? 1.0f : 0.0f;
    k.position = Z_Vector{0.1f * float(seed + i), 0.2f * float(i + 1), 0.5f, 1.0f};
    k.width = 0.25f + float(i);
    k.height = 0.125f * float(i + 1);
    k.color = Z_Color(0xFF102030u + seed + i);
    k.disabledColor = Z_Color(0x80405060u + seed + i);
    // These depend on the seed and the colour's index but not on the keyframe, so both keys hold
    // the same ones. An old file that keeps just the first key's colours in the type part
    // therefore loses none. Seed 10 makes the first one 0xC00A0A0A.
    for (uint32_t c = 0; c < Key::kColorCount; ++c) k.Colors()[c] = Z_Color(0xC0000000u + 0x010101u * (seed + c));
  }
  // The track is cleared before the keys are entered, so entries from an earlier fill do not stay
  // beside the new ones.
  track.ResetKeepSizes();
  set.Enter(track);
}

template <typename D>
void FillKeysOf(UIWidgetDescriptor& d, uint32_t seed) {
  D& typed = static_cast<D&>(d);
  FillKeys(typed.keySet, typed.keyTrack, seed);
}

// Key types differ between widgets, so FillKeys needs the concrete class and not the base. For a
// drop-down list this reaches the set seen through its own class; FillSampleScreen fills the
// text-list half separately.
void FillKeysByType(UIWidgetDescriptor& d, uint32_t seed) {
  switch (d.GetType()) {
    case 0: FillKeysOf<UIImageDescriptor>(d, seed); break;
    case 1: FillKeysOf<UIButtonDescriptor>(d, seed); break;
    case 2: FillKeysOf<UILabelDescriptor>(d, seed); break;
    case 3: FillKeysOf<UIEditBoxDescriptor>(d, seed); break;
    case 4: FillKeysOf<UITextListDescriptor>(d, seed); break;
    case 5: FillKeysOf<UIListBoxDescriptor>(d, seed); break;
    case 6: FillKeysOf<UIDropDownListDescriptor>(d, seed); break;
    case 7: FillKeysOf<UIScrollBarDescriptor>(d, seed); break;
    case 8: FillKeysOf<UICheckBoxDescriptor>(d, seed); break;
    case 9: FillKeysOf<UISliderDescriptor>(d, seed); break;
    case 10: FillKeysOf<UIChoiceListDescriptor>(d, seed); break;
    case 11: FillKeysOf<UIProgressBarDescriptor>(d, seed); break;
    case 12: FillKeysOf<UIModelViewDescriptor>(d, seed); break;
    case 13: FillKeysOf<UIEffectDescriptor>(d, seed); break;
    default: break;
  }
}

ScreenAction Action(uint32_t type, uint32_t key, uint32_t arg) {
  ScreenAction a;
  a.type = type;
  a.key = key;
  a.arg = arg;
  return a;
}

}  // namespace

// Fills the common part and the type part with values made from the seed. A seed of 0 gives key
// 100, id 200 and layer 3; the common part uses the seed as it was on entry, and the type part
// moves it on for the next widget. The text ids and the hook are added to the lists and not set,
// so the descriptor should be a fresh one.
void ScrambleDescriptor(UIWidgetDescriptor& d, uint32_t& seed) {
  d.key = int32_t(100 + seed);
  d.id = int32_t(200 + seed);
  d.layer = 3 + seed;
  d.inputIgnored = 1;
  d.tabIndex = int32_t(seed);
  d.tooltipKey = int32_t(seed % 7);
  d.tooltipTextIds.AddTail(1000 + seed);
  d.tooltipTextIds.AddTail(2000 + seed);
  EventHook hook;
  hook.eventKind = int32_t(seed % 5);
  hook.actions.AddTail(Action(0, 9, 0));
  hook.actions.AddTail(Action(2, 0, 40 + seed));
  d.eventHooks.AddTail(hook);
  const int32_t type = d.GetType();
  // A drop-down list carries the text list's fields as well as its own, the same two parts that
  // WriteDropDown writes.
  if (type == 6) ScrambleTypePart(d, 4, seed);
  ScrambleTypePart(d, type, seed);
}

// Makes one widget for each block of the definition, then fills the other sections with
// contrasting cases: full and default, with members and without, enabled and disabled. The single
// seed runs through all of it, so the result is the same on each call.
void FillSampleScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = 17;
  def.timelineLength = 4000;
  uint32_t seed = 0;
  for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
    std::unique_ptr<UIWidgetDescriptor> d = ScreenDefinition::CreateDescriptor(ScreenDefinition::BlockWidgetType(b));
    ScrambleDescriptor(*d, seed);
    // Runs after the scrambling and so uses the moved-on seed, not the one the widget's key and id
    // were made from.
    FillKeysByType(*d, seed);
    switch (d->GetType()) {
      case 4:
      case 6: {
        auto& list = static_cast<UITextListDescriptor&>(*d);
        list.itemTextIds.AddTail(300 + seed);
        list.itemTextIds.AddTail(301 + seed);
        ScrambleDescriptor(list.verticalBar, seed);
        // The vertical bar gets keyframes and the horizontal one below does not, which also brings
        // the path for a set without keyframes into the sample. In the list box it is the other
        // way round.
        FillKeysByType(list.verticalBar, seed);
        ScrambleDescriptor(list.horizontalBar, seed);
        // For a drop-down list FillKeysByType above went to the drop-down's set, so the text-list
        // half still needs its own. The added 50 keeps the values of the two halves apart.
        if (d->GetType() == 6) FillKeys(list.UITextListDescriptor::keySet, list.keyTrack, seed + 50);
        break;
      }
      case 5: {
        auto& box = static_cast<UIListBoxDescriptor&>(*d);
        // Sortable and not, and each alignment: left, right, centred.
        box.columns.reset(new UIListColumnDescriptor[3]);
        // WriteListBox walks this many columns, so it has to match the array made above. Column 0
        // stays at its defaults, next to two changed ones.
        box.columnCount = 3;
        box.columns[1].textId = int32_t(400 + seed);
        box.columns[1].textColor = Z_Color(0xFF00FF00u);
        box.columns[1].sortable = 0;
        box.columns[1].alignment = 2;
        box.columns[2].textId = int32_t(401 + seed);
        box.columns[2].alignment = 0;
        ScrambleDescriptor(box.verticalBar, seed);
        ScrambleDescriptor(box.horizontalBar, seed);
        FillKeysByType(box.horizontalBar, seed);
        break;
      }
      case 10:
        static_cast<UIChoiceListDescriptor&>(*d).itemTextIds.AddTail(500 + seed);
        break;
      default:
        break;
    }
    // The block is told how many widgets will come before the first is added, as in the other
    // functions here.
    def.PrepareBlock(b, 1);
    def.AddDescriptor(b, *d);
  }

  def.PrepareTooltipWindows(2);
  UITooltipWindowDescriptor window;
  window.text = u"Tooltip";
  for (uint32_t i = 0; i < UITooltipWindowDescriptor::kWordCount; ++i) {
    // Consecutive bit patterns from 0x3F000000 up, that of 0.5f, so no two words are equal and a
    // swapped pair can be told apart.
    const uint32_t word = 0x3F000000u + i;
    std::memcpy(window.Word(i), &word, 4);
  }
  def.AddTooltipWindow(window);
  // A second window left at its defaults stands beside the filled one.
  def.AddTooltipWindow(UITooltipWindowDescriptor());

  ControlGroup group;
  group.key = 5;
  group.exclusive = 1;
  group.memberKeys.AddTail(101);
  group.memberKeys.AddTail(102);
  def.controlGroups.AddTail(group);
  // The same object is used again, so the second group keeps exclusive at 1 and differs from the
  // first in its key and its empty member list.
  group.key = 6;
  group.memberKeys.Clear();
  def.controlGroups.AddTail(group);

  HitRegion region;
  region.key = 1;
  region.rect.Set(0.0f, 0.0f, 0.5f, 0.5f);
  def.hitRegions.AddTail(region);
  region.key = 2;
  region.rect.Set(0.5f, 0.25f, 1.0f, 0.75f);
  region.disabled = 1;
  def.hitRegions.AddTail(region);

  def.PrepareTimedEntries(3);
  // The times are out of order on purpose of the data: 0, 0.5, 0.25. EnterTimedEntries is called
  // after the loop, when times, flags and actions of the three entries are complete.
  const float times[3] = {0.0f, 0.5f, 0.25f};
  for (uint32_t i = 0; i < 3; ++i) {
    TimedEntry& e = def.timedEntries[i];
    e.time = times[i];
    e.key = 10 + i;
    e.blocksInput = uint8_t(i == 1);
    // The two flags take different patterns: entry 0 has just this one, entry 1 has both, entry 2
    // has neither.
    e.unskippable = uint8_t(i != 2);
    e.actions.AddTail(Action(i, 11, 7));
  }
  def.EnterTimedEntries();
}

namespace {

// Fills the settings that labels and buttons share, with one number as both key and id. Buttons
// come through here as labels and afterwards get their own alignment, their own keyframe and in
// places their own layer, so those lines must follow this call or they would be overwritten.
void DemoLabel(UILabelDescriptor& label, int32_t key, uint32_t textId, int32_t font, float x, float y, float w,
               float h, float textHeight) {
  label.key = key;
  label.id = key;
  label.layer = 1;
  label.textId = textId;
  label.fontIndex = font;
  label.textHeight = textHeight;
  label.horizontalAlign = 1;
  label.verticalAlign = 1;
  // The widget's own colour is fully zero here and the visible one is the text colour in
  // colors[0]. Buttons replace this key with a white one, as their pictures are drawn in the
  // widget colour.
  UITextColorKey k = MenuKey<UITextColorKey>(x, y, w, h, 0x00000000u);
  k.colors[0] = Z_Color(kDemoStartTextColor);
  MenuStill(label, k);
}

}  // namespace

// A screen with one of several widget kinds: background, two labels, a button with a tooltip and a
// check box. Images go to block 0, buttons to 1, check boxes to 2 and labels to 4.
void DemoStartScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  // The background under everything: the larger layer is drawn first.
  UIImageDescriptor background;
  background.key = background.id = 0;
  background.layer = 2;
  background.imageIndex = int32_t(kDemoStartBackgroundAnimation);
  MenuStill(background, MenuKey<UIWidgetKey>(0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu));
  def.PrepareBlock(0, 1);
  def.AddDescriptor(0, background);
  const DemoStartText* texts = DemoStartTexts();
  def.PrepareBlock(4, 2);
  // Entry 1 is left out because it is the caption of the button made below. The two labels get
  // keys 1 and 3, and the first uses font 1 while the second uses font 0.
  for (int i : {0, 2}) {
    const DemoStartText& t = texts[i];
    UILabelDescriptor label;
    DemoLabel(label, int32_t(i + 1), t.textId, i == 0 ? 1 : 0, t.x, t.y, t.width, t.height, t.textHeight);
    def.AddDescriptor(4, label);
  }

  // "Start" on a push button whose tooltip fades in above it.
  UIButtonDescriptor button;
  // The caption and its height come from entry 1 of the start texts, but the place comes from
  // kDemoStartButton and not from that entry.
  DemoLabel(button, kDemoStartButtonId, texts[1].textId, 0, kDemoStartButton.x, kDemoStartButton.y,
            kDemoStartButton.width, kDemoStartButton.height, texts[1].textHeight);
  button.horizontalAlign = 0;
  button.verticalAlign = 0;
  // The faces show their pictures untinted.
  UITextColorKey buttonKey = MenuKey<UITextColorKey>(kDemoStartButton.x, kDemoStartButton.y, kDemoStartButton.width,
                                                    kDemoStartButton.height, 0xFFFFFFFFu);
  buttonKey.colors[0] = buttonKey.colors[1] = Z_Color(kDemoStartTextColor);
  MenuStill(button, buttonKey);
  button.imageIndex = int32_t(kDemoButtonAnimations[0]);
  button.hoverImage = int32_t(kDemoButtonAnimations[1]);
  button.pressedImage = int32_t(kDemoButtonAnimations[2]);
  button.pressedHoverImage = int32_t(kDemoButtonAnimations[3]);
  button.hoverEnabled = 1;
  button.hoverColor = Z_Color(0xFFFFFFFFu);
  button.tabIndex = 0;
  // Ties the button to the tooltip window with key 1 made at the end of this function; the two
  // numbers must agree. Text 4 is "Press to begin" in the menu texts.
  button.tooltipKey = 1;
  button.tooltipTextIds.AddTail(4);
  def.PrepareBlock(1, 1);
  def.AddDescriptor(1, button);

  UICheckBoxDescriptor check;
  check.key = check.id = kDemoStartCheckBoxId;
  check.layer = 1;
  check.tabIndex = 1;
  check.textId = 5;
  check.fontIndex = 0;
  check.textHeight = 0.04f;
  check.textGap = 0.01f;
  check.boxWidth = kDemoStartBoxWidth;
  check.boxHeight = kDemoStartBoxHeight;
  // The mark is four fifths of the box in both directions.
  check.checkWidth = kDemoStartBoxWidth * 0.8f;
  check.checkHeight = kDemoStartBoxHeight * 0.8f;
  check.boxImage = int32_t(kDemoCheckBoxAnimation);
  check.checkImage = int32_t(kDemoCheckMarkAnimation);
  UITextColorKey checkKey = MenuKey<UITextColorKey>(kDemoStartCheckBox.x, kDemoStartCheckBox.y,
                                                   kDemoStartCheckBox.width, kDemoStartCheckBox.height, 0xFFFFFFFFu);
  checkKey.colors[0] = checkKey.colors[1] = Z_Color(kDemoStartTextColor);
  MenuStill(check, checkKey);
  def.PrepareBlock(2, 1);
  def.AddDescriptor(2, check);

  UITooltipWindowDescriptor tip;
  tip.key = 1;
  tip.placement = 1;  // above the button, from its left edge
  tip.hAlign = 0;
  tip.vAlign = 0;
  tip.sizing = 1;
  tip.maxWidth = 0.4f;
  tip.paddingX = tip.paddingY = 0.01f;
  tip.delayMs = kDemoStartTooltipDelay;
  tip.fadeInMs = tip.fadeOutMs = kDemoStartTooltipFade;
  tip.backgroundColor = Z_Color(0xFFFFFFFFu);
  tip.backgroundAnimation = int32_t(kDemoTooltipAnimation);
  tip.textColor = Z_Color(0xFF202020u);
  tip.fontIndex = 0;
  tip.textHeight = 0.04f;
  def.PrepareTooltipWindows(1);
  def.AddTooltipWindow(tip);
}

// Builds a message window with a panel, a frame, a text and four buttons. Passing the id of one of
// these, apart from the panel, leaves that control out, which gives a screen with a missing part.
// The blocks are still prepared for the full number; BuildScreen counts the widgets really added.
void DemoMessageScreen(ScreenDefinition& def, int32_t without) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  // Two marks: side 1's look at the start, the other side's half way.
  def.timelineLength = 1000;
  const DemoStartRect& p = kDemoMessagePanel;
  // The panel (side 1's picture; the side look swaps it) and the extra
  // control, a frame round the panel.
  UIImageDescriptor panel;
  panel.key = panel.id = 0;
  panel.layer = 2;
  panel.imageIndex = int32_t(kDemoSideLooks[0][0]);
  MenuStill(panel, MenuKey<UIWidgetKey>(p.x, p.y, p.width, p.height, 0xFFFFFFFFu));
  UIImageDescriptor extra;
  extra.key = extra.id = kDemoMessageExtra;
  extra.layer = 1;
  extra.imageIndex = int32_t(kDemoSideLooks[2][0]);
  // Moving the corner by 0.01 and adding 0.02 to the size leaves a border of 0.01 on all four
  // sides.
  MenuStill(extra, MenuKey<UIWidgetKey>(p.x - 0.01f, p.y - 0.01f, p.width + 0.02f, p.height + 0.02f, 0xFFFFFFFFu));
  def.PrepareBlock(0, 2);
  def.AddDescriptor(0, panel);
  if (without != kDemoMessageExtra) def.AddDescriptor(0, extra);
  // The text is set when the message is shown: no text of the table.
  UILabelDescriptor text;
  // The text is inset by 0.02 and ends 0.08 above the panel's foot. The buttons start 0.07 above
  // it, so a strip of 0.01 stays free between them.
  DemoLabel(text, kDemoMessageTextLabel, 0, 0, p.x + 0.02f, p.y + 0.02f, p.width - 0.04f, p.height - 0.1f, 0.04f);
  text.wrap = 1;
  def.PrepareBlock(4, 1);
  if (without != kDemoMessageTextLabel) def.AddDescriptor(4, text);
  // The four buttons on the side-1 face, their captions from the menu table.
  const DemoMessageButton* buttons = DemoMessageButtons();
  def.PrepareBlock(1, 4);
  for (uint32_t i = 0; i < 4; ++i) {
    const DemoMessageButton& b = buttons[i];
    if (b.id == without) continue;
    UIButtonDescriptor button;
    DemoLabel(button, b.id, b.textId, 0, b.rect.x, b.rect.y, b.rect.width, b.rect.height, 0.035f);
    button.horizontalAlign = 0;
    button.verticalAlign = 0;
    UITextColorKey key = MenuKey<UITextColorKey>(b.rect.x, b.rect.y, b.rect.width, b.rect.height, 0xFFFFFFFFu);
    key.colors[0] = key.colors[1] = Z_Color(kDemoStartTextColor);
    MenuStill(button, key);
    button.imageIndex = int32_t(kDemoSideLooks[1][0]);
    // The index is the button's place in the table, so leaving one out makes a gap in the tab
    // order and does not renumber the rest.
    button.tabIndex = int32_t(i);
    def.AddDescriptor(1, button);
  }
  def.PrepareTimedEntries(2);
  for (uint32_t i = 0; i < 2; ++i) {
    TimedEntry& e = def.timedEntries[i];
    e.time = kDemoMessageMarks[i];
    // The marks have keys 1 and 2 and no actions; what tells them apart is the time and the key.
    e.key = 1 + i;
    e.blocksInput = 0;
    e.unskippable = 0;
  }
  def.EnterTimedEntries();
}

const DemoMessageButton* DemoMessageButtons() {
  const DemoStartRect& p = kDemoMessagePanel;
  // The row starts 0.07 above the panel's foot and is 0.05 high, which leaves 0.02 below it. Each
  // x is a centre less half the width: 0.5 gives 0.44 and 0.35 gives 0.29. The first and last
  // buttons have the same rectangle, the middle two stand left and right of it. The array is
  // filled on the first call and shared from then on.
  const float y = p.y + p.height - 0.07f, w = 0.12f, h = 0.05f;
  static const DemoMessageButton kButtons[4] = {{1063, 6, {0.5f - w / 2, y, w, h}},
                                                {1405, 7, {0.35f - w / 2, y, w, h}},
                                                {1406, kDemoNoWord, {0.65f - w / 2, y, w, h}},
                                                {1407, kDemoCloseWord, {0.5f - w / 2, y, w, h}}};
  return kButtons;
}

// Four strips, each 0.05 thick, run the full length of their edge and so overlap in the corners.
// Layer 3 puts them further back than the widgets of layers 0 to 2.
void DemoBackdropScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  // The frame picture along the four edges, its inside see-through.
  const DemoStartRect edges[4] = {
      {0.0f, 0.0f, 1.0f, 0.05f}, {0.0f, 0.95f, 1.0f, 0.05f}, {0.0f, 0.0f, 0.05f, 1.0f}, {0.95f, 0.0f, 0.05f, 1.0f}};
  def.PrepareBlock(0, 4);
  for (int32_t i = 0; i < 4; ++i) {
    UIImageDescriptor frame;
    frame.key = frame.id = i + 1;
    frame.layer = 3;
    frame.imageIndex = int32_t(kDemoFrameAnimation);
    MenuStill(frame, MenuKey<UIWidgetKey>(edges[i].x, edges[i].y, edges[i].width, edges[i].height, 0xFFFFFFFFu));
    def.AddDescriptor(0, frame);
  }
}

// One builder for two looks of the same screen: without the button the definition holds nothing
// but the plate, and AddDemoScreens reuses that form for several screen numbers.
void DemoFlowScreen(ScreenDefinition& def, bool continueButton) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  // The title plate in the middle of a black screen.
  UIImageDescriptor plate;
  plate.key = plate.id = 1;
  plate.layer = 2;
  plate.imageIndex = int32_t(kDemoStartBackgroundAnimation);
  const DemoStartRect& r = kDemoFlowPlate;
  MenuStill(plate, MenuKey<UIWidgetKey>(r.x, r.y, r.width, r.height, 0xFFFFFFFFu));
  def.PrepareBlock(0, 1);
  def.AddDescriptor(0, plate);
  if (!continueButton) return;
  // The caption is the "Start" text of the start screen, taken with its text height but placed by
  // kDemoContinueButton.
  const DemoStartText& caption = DemoStartTexts()[1];
  const DemoStartRect& b = kDemoContinueButton;
  UIButtonDescriptor button;
  DemoLabel(button, kDemoContinueButtonId, caption.textId, 0, b.x, b.y, b.width, b.height, caption.textHeight);
  button.horizontalAlign = 0;
  button.verticalAlign = 0;
  UITextColorKey key = MenuKey<UITextColorKey>(b.x, b.y, b.width, b.height, 0xFFFFFFFFu);
  key.colors[0] = key.colors[1] = Z_Color(kDemoStartTextColor);
  MenuStill(button, key);
  button.imageIndex = int32_t(kDemoButtonAnimations[0]);
  button.hoverImage = int32_t(kDemoButtonAnimations[1]);
  button.pressedImage = int32_t(kDemoButtonAnimations[2]);
  button.pressedHoverImage = int32_t(kDemoButtonAnimations[3]);
  def.PrepareBlock(1, 1);
  def.AddDescriptor(1, button);
}

// The definition's block that holds widgets of a type.
uint32_t BlockOfType(int32_t widgetType) {
  // Searches the blocks in order and returns the first match. If no block holds the type the
  // result is kWidgetBlockCount, which is not a valid block, so callers should pass types the
  // definition has.
  uint32_t block = 0;
  while (block < ScreenDefinition::kWidgetBlockCount && ScreenDefinition::BlockWidgetType(block) != widgetType) ++block;
  return block;
}

void DemoLoadingScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 1000;
  UIImageDescriptor background;
  background.key = background.id = 1;
  // A higher layer lies further back: the backdrop behind the bar.
  background.layer = 2;
  background.imageIndex = int32_t(kDemoStartBackgroundAnimation);
  MenuStill(background, MenuKey<UIWidgetKey>(0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu));
  def.PrepareBlock(0, 1);
  def.AddDescriptor(0, background);
  const DemoStartRect& r = kDemoLoadingBar;
  UIProgressBarDescriptor bar;
  bar.key = bar.id = int32_t(kDemoLoadingBarControl);
  bar.layer = 1;
  bar.fillImage = int32_t(kDemoLoadingFillAnimation);
  bar.trackImage = int32_t(kDemoLoadingTrackAnimation);
  UIProgressBarKey barKey = MenuKey<UIProgressBarKey>(r.x, r.y, r.width, r.height, 0xFFFFFFFFu);
  // Sets the bar's first extra colour to a dark grey while the widget colour stays white.
  barKey.colors[0] = Z_Color(0xFF404040u);
  MenuStill(bar, barKey);
  const uint32_t barBlock = BlockOfType(11);
  def.PrepareBlock(barBlock, 1);
  def.AddDescriptor(barBlock, bar);
  // The two effects either side of the bar, under the interface's own view
  // (no level is drawn while one loads).
  const uint32_t effectBlock = BlockOfType(13);
  def.PrepareBlock(effectBlock, 2);
  for (int32_t i = 0; i < 2; ++i) {
    UIEffectDescriptor effect;
    effect.key = effect.id = int32_t(kDemoLoadingEffectControls[i]);
    effect.effectIndex = int32_t(kDemoReadyIndicatorEffect);
    UIWidgetKey at;
    // The effects stand 0.03 outside the bar's left and right ends, at half its height. An
    // effect's position is not a plain screen rectangle, so the point goes through
    // InterfaceEffectPoint and the key gets no width or height.
    at.position = InterfaceEffectPoint(i == 0 ? r.x - 0.03f : r.x + r.width + 0.03f, r.y + r.height * 0.5f);
    at.color = at.disabledColor = Z_Color(0xFFFFFFFFu);
    MenuStill(effect, at);
    def.AddDescriptor(effectBlock, effect);
  }
}

namespace {

// The HUD's controls by kind; every other id of the table is an image.
bool HudButtonId(int32_t id) {
  // This set and the one in HudLabelId must not share an id. DemoHudScreen asks for buttons first
  // when it counts but for labels first when it builds, so an id in both would be counted for one
  // block and added to another.
  return (id >= 0 && id <= 2) || id == 6 || id == 28 || (id >= 31 && id <= 34) || id == 1935 ||
         (id >= 35 && id <= 46) || (id >= 103 && id <= 118) || id == 220 || id == 221 || id == 93 || id == 94 ||
         (id >= 1952 && id <= 1955) || id == 50 || (id >= 52 && id <= 57) || (id >= 64 && id <= 67);
}
// Ids that are in neither this set nor the button set become images, so a new text control that is
// not entered here would turn up as a picture.
bool HudLabelId(int32_t id) {
  // The resources, the timer and the file labels; the selection panel's texts.
  return (id >= 3 && id <= 5) || id == 1881 || (id >= 1900 && id <= 1902) || id == 48 || id == 63 ||
         (id >= 71 && id <= 73) || (id >= 89 && id <= 92) || id == 222 || id == 1649 || id == 1650 ||
         id == 1690 || (id >= 1700 && id <= 1704) || id == 1926 || id == 1927 || id == 1936;
}

// The side-1 picture a control starts with (the HUD skins it again).
int32_t HudFirstImage(int32_t id) {
  // A run covers its first and last id, so a single control has the same number twice.
  struct Run {
    int32_t first, last, image;
  };
  static constexpr Run kRuns[] = {
      {35, 46, 261},   {47, 47, 261},   {64, 67, 261},   {50, 50, 261},     {52, 57, 261},     {62, 62, 261},
      {68, 68, 261},   {75, 88, 261},   {103, 134, 261}, {33, 33, 261},     {135, 150, 258},   {49, 49, 257},
      {192, 192, 257}, {74, 74, 257},   {196, 197, 270}, {217, 218, 270},   {198, 213, 253},   {51, 51, 269},
      {7, 27, 268},    {6, 6, 267},     {0, 0, 264},     {1, 1, 263},       {2, 2, 262},       {28, 28, 259},
      {31, 31, 255},   {32, 32, 251},   {34, 34, 254},   {1935, 1935, 30},  {220, 220, 275},   {221, 221, 266},
      {93, 93, 281},   {94, 94, 280},   {214, 214, 284}, {215, 215, 283},   {216, 216, 285},   {194, 194, 250},
      {2084, 2084, 551}, {2085, 2085, 550}, {2086, 2086, 551}, {2087, 2088, 550}, {2091, 2091, 550}, {238, 238, 220}};
  // The first run that holds the id wins. The runs do not overlap, so their order is free: id 40
  // falls in 35 to 46 and gets picture 261. An id in no run gets 250, apart from 29.
  for (const Run& r : kRuns)
    if (id >= r.first && id <= r.last) return r.image;
  // The minimap frame shows the plain panel until the minimap draws into it.
  return id == 29 ? int32_t(kDemoPanelAnimation) : 250;
}

// One control to be made. Each entry becomes one widget, so an id should stand in the list once.
struct HudPlace {
  int32_t id;
  DemoHudRect rect;
};

// The console's controls where they stand.
std::vector<HudPlace> HudPlaces() {
  // The list is built in three steps: controls with fixed places, the selection panel's visible
  // parts, then whatever ids of the panel are still without a place. The last step depends on what
  // the second one added.
  std::vector<HudPlace> places;
  places.push_back({194, kDemoHudFrame});
  places.push_back({29, {0.005f, 0.865f, 0.12f, 0.13f}});
  for (int32_t i = 0; i < 3; ++i) places.push_back({i, kDemoHudMenuButtons[i]});
  places.push_back({6, {0.24f, 0.87f, 0.03f, 0.035f}});
  // The 21 pips take ids 7 to 27, each one step to the right of the one before.
  for (int32_t i = 0; i < 21; ++i)
    places.push_back({7 + i, {kDemoHudFirstPip.x + kDemoHudPipStep * float(i), kDemoHudFirstPip.y,
                              kDemoHudFirstPip.width, kDemoHudFirstPip.height}});
  // A plate and its label get the same rectangle. The label is seen on top because DemoHudScreen
  // gives images a higher layer than labels.
  const int32_t plates[3] = {214, 215, 216}, labels[3] = {3, 4, 5};
  for (int32_t i = 0; i < 3; ++i) {
    places.push_back({plates[i], kDemoHudResources[i]});
    places.push_back({labels[i], kDemoHudResources[i]});
  }
  places.push_back({1881, kDemoHudTimer});
  const int32_t quick[3] = {28, 31, 32};
  for (int32_t i = 0; i < 3; ++i) places.push_back({quick[i], kDemoHudQuickButtons[i]});
  places.push_back({33, {0.70f, 0.87f, 0.035f, 0.04f}});
  places.push_back({34, {0.74f, 0.87f, 0.035f, 0.04f}});
  places.push_back({1935, {0.78f, 0.87f, 0.035f, 0.04f}});
  places.push_back({238, {0.0f, 0.0f, 0.03f, 0.04f}});
  for (int32_t i = 0; i < 12; ++i)
    places.push_back({35 + i, DemoHudCommandButton(i)});
  for (int32_t i = 0; i < 4; ++i) places.push_back({1952 + i, {0.83f + 0.04f * float(i), 0.87f, 0.035f, 0.035f}});
  for (int32_t i = 0; i < 3; ++i) places.push_back({1900 + i, {0.01f, 0.01f + 0.04f * float(i), 0.3f, 0.035f}});
  static constexpr int32_t kArea[][2] = {{47, 57},     {62, 68},     {71, 94},     {103, 150},   {192, 192},
                                          {196, 213},   {217, 222},   {333, 348},   {1649, 1650}, {1690, 1690},
                                          {1700, 1704}, {1926, 1927}, {1936, 1936}, {1995, 2002}, {2042, 2042},
                                          {2084, 2088}, {2091, 2091}};
  // The selection panel's portrait, health and grid where they can be seen
  // and clicked, at the right end below the overlay buttons.
  const size_t shown = places.size();
  // Entries from here on are the ones the placed test below looks at, so these ids are skipped
  // when the remaining controls are laid out.
  places.push_back({47, kDemoHudPortrait});
  places.push_back({49, {kDemoHudPortrait.x, 0.967f, kDemoHudPortrait.width, 0.008f}});
  places.push_back({1936, {kDemoHudPortrait.x, 0.977f, kDemoHudPortrait.width, 0.018f}});
  // Each of the 16 slots takes four controls: two fill the slot itself, and two strips 0.006 high
  // share one place just under it. The ids run in step, so slot 3 has 106, 336, 138 and 201.
  for (int32_t i = 0; i < 16; ++i) {
    const DemoHudRect slot = DemoHudGridSlot(i);
    places.push_back({103 + i, slot});
    places.push_back({333 + i, slot});
    places.push_back({135 + i, {slot.x, slot.y + slot.height + 0.001f, slot.width, 0.006f}});
    places.push_back({198 + i, {slot.x, slot.y + slot.height + 0.001f, slot.width, 0.006f}});
  }
  // A building's queue icons and garrison slots share the grid's places
  // (a building shows no grid).
  static constexpr int32_t kQueueIcons[7] = {50, 52, 53, 54, 55, 56, 57};
  // The seven queue icons take grid slots 8 to 14 and the four garrison buttons slots 0 to 3, so
  // the two groups do not cover each other. Icon ids skip 51, hence the table.
  for (int32_t i = 0; i < 7; ++i) places.push_back({kQueueIcons[i], DemoHudGridSlot(8 + i)});
  for (int32_t i = 0; i < 4; ++i) places.push_back({64 + i, DemoHudGridSlot(i)});
  const auto placed = [&](int32_t id) {
    // The search starts at the selection panel's first entry. An id placed before that point would
    // not be found, so the ranges in kArea have to leave those ids out, as the gap between 213 and
    // 217 does for the plates.
    for (size_t i = shown; i < places.size(); ++i)
      if (places[i].id == id) return true;
    return false;
  };
  // The rest of the area's controls (faded out until a selection shows
  // them) in a block of small squares above.
  int32_t k = 0;
  for (const auto& run : kArea)
    for (int32_t id = run[0]; id <= run[1]; ++id) {
      if (placed(id)) continue;
      // Rows of 20 squares. k counts the controls really placed, not the ids: 48 and 51 get the
      // first two squares because the other ids from 47 to 57 already have places. Square 25 is
      // column 5 of row 1, at x 0.87 and y 0.8735.
      places.push_back({id, {0.83f + 0.008f * float(k % 20), 0.866f + 0.0075f * float(k / 20), 0.007f, 0.007f}});
      ++k;
    }
  return places;
}

}  // namespace

// Goes through the places twice, first to count the widgets of each kind and then to make them.
// The blocks need their numbers before the first widget is added. The id in without is skipped in
// both passes, so the counts stay exact.
void DemoHudScreen(ScreenDefinition& def, int32_t without) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  const std::vector<HudPlace> places = HudPlaces();
  uint32_t counts[3] = {};
  for (const HudPlace& p : places) {
    if (p.id == without) continue;
    // Places 0, 1 and 2 count images, buttons and labels, which go to blocks 0, 1 and 4.
    ++counts[HudButtonId(p.id) ? 1 : HudLabelId(p.id) ? 2 : 0];
  }
  // Only the console takes the mouse: the battlefield above it is the game's.
  HitRegion console;
  console.key = 1;
  console.rect.Set(kDemoHudFrame.x, kDemoHudFrame.y, kDemoHudFrame.x + kDemoHudFrame.width,
                   kDemoHudFrame.y + kDemoHudFrame.height);
  def.hitRegions.AddTail(console);
  def.PrepareBlock(0, counts[0]);
  def.PrepareBlock(1, counts[1]);
  def.PrepareBlock(4, counts[2]);
  for (const HudPlace& p : places) {
    if (p.id == without) continue;
    const DemoHudRect& r = p.rect;
    if (HudLabelId(p.id)) {
      UILabelDescriptor label;
      // The text takes 0.8 of the control's height, against 0.6 on a button. Texts have id 0 here,
      // no entry of the table.
      DemoLabel(label, p.id, 0, 0, r.x, r.y, r.width, r.height, r.height * 0.8f);
      label.horizontalAlign = 0;
      label.verticalAlign = 0;
      def.AddDescriptor(4, label);
    } else if (HudButtonId(p.id)) {
      UIButtonDescriptor button;
      DemoLabel(button, p.id, 0, 0, r.x, r.y, r.width, r.height, r.height * 0.6f);
      // From back to front the layers are 4 for the frame, 3 for the other images, 2 for buttons,
      // 1 for labels (set in DemoLabel) and 0 for the marker. DemoLabel gave the button 1, which
      // would put it level with the labels.
      button.layer = 2;
      UITextColorKey key = MenuKey<UITextColorKey>(r.x, r.y, r.width, r.height, 0xFFFFFFFFu);
      key.colors[0] = key.colors[1] = Z_Color(kDemoStartTextColor);
      MenuStill(button, key);
      button.imageIndex = HudFirstImage(p.id);
      def.AddDescriptor(1, button);
    } else {
      UIImageDescriptor image;
      image.key = image.id = p.id;
      // The frame lies behind everything; the marker in front.
      image.layer = p.id == 194 ? 4 : p.id == 238 ? 0 : 3;
      image.imageIndex = HudFirstImage(p.id);
      MenuStill(image, MenuKey<UIWidgetKey>(r.x, r.y, r.width, r.height, 0xFFFFFFFFu));
      def.AddDescriptor(0, image);
    }
  }
}

// Describes two tooltip panels as a list of pieces and turns the list into images and labels at
// the end. The blocks need their counts first, and the list gives them without repeating the
// layout. It holds 23 pieces for each panel and one extra, 47 in all: 29 images and 18 labels.
void DemoTooltipScreen(ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  def.timelineLength = 0;
  struct Piece {
    int32_t id;
    float x, y, w, h;
    bool label;
    float textHeight;
    bool wrap;
  };
  std::vector<Piece> pieces;
  for (int32_t panel = 0; panel < 2; ++panel) {
    // The order of the ids is fixed by use: 0 to 2 title, 3 and 4 info, 5 to 16 costs, 17 to 19
    // requirement, 20 to 22 description. Entry 23 is the extra image and is read from the first
    // panel alone.
    const int32_t* ids = kDemoTooltipPanelIds[panel];
    const float x = kDemoTooltipPanelX[panel], w = kDemoTooltipPanelWidth, y = kDemoTooltipPanelTop;
    // Title row: the top piece, the second piece under it, the title on the top piece.
    pieces.push_back({ids[0], x, y, w, 0.035f, false, 0.0f, false});
    pieces.push_back({ids[1], x, y + 0.035f, w, 0.006f, false, 0.0f, false});
    pieces.push_back({ids[2], x + 0.01f, y + 0.006f, w - 0.02f, 0.026f, true, 0.024f, false});
    // Info row.
    pieces.push_back({ids[3], x, y + 0.045f, w, 0.03f, false, 0.0f, false});
    pieces.push_back({ids[4], x + 0.01f, y + 0.048f, w - 0.02f, 0.024f, true, 0.02f, false});
    // The three cost rows side by side on one line (food, ore, power): a
    // piece, the icon on it, a narrow second piece closing it, the value.
    const float ry = y + 0.075f, cw = w / 3.0f;
    for (int32_t row = 0; row < 3; ++row) {
      const float cx = x + cw * float(row);
      // Four ids a row behind the first five: row 0 starts at 5, row 1 at 9 and row 2 at 13.
      const int32_t* r = ids + 5 + 4 * row;
      // The piece is 0.004 narrower than a third of the panel, and the closing piece r[2] fills
      // just that rest, so the rows meet without a gap.
      pieces.push_back({r[0], cx, ry, cw - 0.004f, 0.026f, false, 0.0f, false});
      pieces.push_back({r[1], cx + 0.006f, ry + 0.002f, 0.018f, 0.022f, false, 0.0f, false});
      pieces.push_back({r[2], cx + cw - 0.004f, ry, 0.004f, 0.026f, false, 0.0f, false});
      pieces.push_back({r[3], cx + 0.03f, ry + 0.002f, cw - 0.036f, 0.022f, true, 0.02f, false});
    }
    // Requirement row: the piece, the header, the list under it.
    const float qy = y + 0.105f;
    pieces.push_back({ids[17], x, qy, w, 0.05f, false, 0.0f, false});
    pieces.push_back({ids[18], x + 0.01f, qy + 0.002f, w - 0.02f, 0.02f, true, 0.018f, false});
    pieces.push_back({ids[19], x + 0.01f, qy + 0.024f, w - 0.02f, 0.05f, true, 0.018f, true});
    // Description row: the piece, the footer at its foot, the description.
    const float dy = y + 0.16f;
    pieces.push_back({ids[20], x, dy, w, 0.1f, false, 0.0f, false});
    pieces.push_back({ids[21], x + 0.01f, dy + 0.08f, w - 0.02f, 0.016f, true, 0.014f, false});
    pieces.push_back({ids[22], x + 0.01f, dy + 0.004f, w - 0.02f, 0.07f, true, 0.018f, true});
  }
  // The extra image, one for both panels, under panel 1's title.
  pieces.push_back({kDemoTooltipPanelIds[0][23], kDemoTooltipPanelX[1] + 0.01f, kDemoTooltipPanelTop + 0.05f, 0.08f,
                    0.1f, false, 0.0f, false});
  uint32_t labels = 0;
  for (const Piece& p : pieces) labels += p.label ? 1 : 0;
  def.PrepareBlock(0, uint32_t(pieces.size()) - labels);
  def.PrepareBlock(4, labels);
  for (const Piece& p : pieces) {
    if (p.label) {
      UILabelDescriptor label;
      DemoLabel(label, p.id, 0, 0, p.x, p.y, p.w, p.h, p.textHeight);
      label.wrap = p.wrap ? 1 : 0;
      // DemoLabel set layer 1, the same as the images here. Layer 0 brings the text in front of
      // its piece.
      label.layer = 0;
      def.AddDescriptor(4, label);
    } else {
      UIImageDescriptor image;
      image.key = image.id = p.id;
      image.layer = 1;
      // All images start with the same picture, whichever row they belong to.
      image.imageIndex = kDemoTooltipFirstImage;
      MenuStill(image, MenuKey<UIWidgetKey>(p.x, p.y, p.w, p.h, 0xFFFFFFFFu));
      def.AddDescriptor(0, image);
    }
  }
}

const DemoStartText* DemoStartTexts() {
  // The title, then where the menu's two buttons will stand.
  static const DemoStartText kTexts[3] = {{1, 0.25f, 0.12f, 0.5f, 0.16f, 0.1f},
                                          {2, 0.375f, 0.5f, 0.25f, 0.08f, 0.05f},
                                          {3, 0.375f, 0.62f, 0.25f, 0.08f, 0.05f}};
  return kTexts;
}

// Puts the demo's words together into one text table. Screens refer to them by number, so an id
// must keep its meaning: the start screen uses 1 to 5 and the message buttons use 6 and 7 and the
// two named ones. The in-game, replay and online words are added from their own lists behind the
// fixed ones.
std::vector<uint8_t> BuildDemoMenuTexts() {
  std::vector<TextTableEntry> texts = {{1, u"Vorns"},
                         {2, u"Start"},
                         {3, u"Quit"},
                         {4, u"Press to begin"},
                         {5, u"Tips"},
                         {6, u"OK"},
                         {7, u"Yes"},
                         {kDemoNoWord, u"No"},
                         {kDemoCloseWord, u"Close"},
                         {511, u"Victory: you held the most places of power."},
                         {512, u"has won the battle."},
                         // The allies' quick messages, by kind.
                         {1098, u"Attack here!"},
                         {1099, u"Defend here!"},
                         {1100, u"Help!"},
                         {1101, u"On my way."},
                         {1102, u"Well done."},
                         // The notices' texts by hint kind, the demo objectives and the type hints.
                         {1201, u"New objective."},
                         {1202, u"complete."},
                         {1203, u"A building is under attack."},
                         {1204, u"Your units are under attack."},
                         {1207, u"Your workers are under attack."},
                         {1208, u"Your buildings are under attack."},
                         {1210, u"Your heroes are under attack."},
                         {1211, u"Train a Warden at the fortress."},
                         {1213, u"is falling behind."},
                         {1214, u"has caught up."},
                         {1215, u"is out of the game."},
                         {1218, u"has left the game."},
                         {1219, u"calls on a global spell."},
                         {1221, u"Your key-building countdown has started."},
                         {1222, u"A key-building countdown has started."},
                         {1223, u"You are out of the game."},
                         {1224, u"seconds left."},
                         {1272, u"The Warden is trained."},
                         {1300, u"Hold the ford"},
                         {1301, u"Scout the hills"},
                         {1302, u"Raise a barracks"},
                         {1310, u"A hero joins you."},
                         {1311, u"A new building."},
                         {1312, u"A new technique."},
                         {1313, u"New battle gear."},
                         {1314, u"A new global spell."},
                         {4302, u"The replay has ended."},
                         {4600, u"Victory!"},
                         {4601, u"The battle is won."},
                         {4602, u"Your enemies are defeated."},
                         {4700, u"Defeat."},
                         {4701, u"The battle is lost."},
                         {4702, u"Your forces are defeated."},
                         {5100, u"The game is paused."},
                         {8136, u"Level"},
                         {8414, u"Spell charge"},
                         {9990, u"Ready"},
                         {9999, u"Version %s"}};
  // The in-game menus' words.
  for (auto& [id, text] : DemoMenuTexts()) texts.push_back({id, text});
  for (auto& [id, text] : DemoReplayMenuTexts()) texts.push_back({id, text});
  for (auto& [id, text] : DemoOnlineMessageTexts()) texts.push_back({id, text});
  return BuildTextTable(texts);
}

// A screen's number is its position in the archive, so nothing may have been added to the writer
// before and the steps must go in rising order of the screen constants. Between the named screens
// emptyUpTo fills the numbers, so that the next Add lands on the intended one. Adding a screen by
// hand means checking that the numbers behind it still fit.
void AddDemoScreens(QvxWriter& writer) {
  // Entry 0 is the loading screen; the main menu is entry 1.
  ScreenDefinition loading;
  DemoLoadingScreen(loading);
  writer.Add(u"Screens", u"Loading.scr", BuildScreen(loading), true);
  ScreenDefinition mainMenu;
  DemoMenuScreen(kDemoMainMenuScreen, mainMenu);
  writer.Add(u"Screens", u"MainMenu.scr", BuildScreen(mainMenu), true);
  // The screens of the program's start and end.
  ScreenDefinition plate, withButton;
  DemoFlowScreen(plate, false);
  DemoFlowScreen(withButton, true);
  // These bytes are built once and stored under three names: ExitLast, Logo and ExitFirst.
  const std::vector<uint8_t> plateBytes = BuildScreen(plate);
  ScreenDefinition loadGame;
  DemoMenuScreen(kDemoLoadGameScreen, loadGame);
  writer.Add(u"Screens", u"LoadGame.scr", BuildScreen(loadGame), true);
  writer.Add(u"Screens", u"ExitLast.scr", plateBytes, true);
  // The battle's windows whose own screens are not drawn yet: empty ones.
  ScreenDefinition empty;
  empty.Reset();
  // Adds entries until number last is taken. With last = kDemoHudScreen - 1 the count afterwards
  // equals kDemoHudScreen, which is the number the next Add gets. If the count is already past
  // last, nothing happens, and what follows would land on a later number. Each pass adds one
  // entry, or the loop would not end.
  auto emptyUpTo = [&](uint32_t last) {
    while (writer.Count() <= size_t(last)) {
      ScreenDefinition menu;
      // The builders are asked in turn, and the first that returns true has filled menu for this
      // number. They come before the list of empty windows, so a number they know gets its screen
      // whether it is listed or not.
      if (DemoMenuScreen(uint32_t(writer.Count()), menu) || DemoCampaignScreen(uint32_t(writer.Count()), menu) ||
          DemoStagingScreen(uint32_t(writer.Count()), menu) || DemoNetworkScreen(uint32_t(writer.Count()), menu)) {
        // Makes a two-digit name from the number, so 37 becomes Menu37.scr and 5 becomes
        // Menu05.scr. This holds up to 99.
        const std::u16string n = u"Menu" + std::u16string(1, char16_t(u'0' + writer.Count() / 10)) +
                                 std::u16string(1, char16_t(u'0' + writer.Count() % 10)) + u".scr";
        writer.Add(u"Screens", n, BuildScreen(menu), true);
        continue;
      }
      const bool wanted = std::find(std::begin(kDemoEmptyWindowScreens), std::end(kDemoEmptyWindowScreens),
                                    uint32_t(writer.Count())) != std::end(kDemoEmptyWindowScreens);
      if (!wanted) {
        // A number without a screen still takes its place, which keeps the later numbers right.
        writer.AddAbsent();
        continue;
      }
      // The hint and hero panels have screens of their own.
      if (writer.Count() == kDemoHintScreen || writer.Count() == kDemoHeroScreen) {
        ScreenDefinition panel;
        if (writer.Count() == kDemoHintScreen) DemoHintScreen(panel);
        else DemoHeroScreen(panel);
        writer.Add(u"Screens", writer.Count() == kDemoHintScreen ? u"Hints.scr" : u"Heroes.scr", BuildScreen(panel), true);
        continue;
      }
      if (writer.Count() == kDemoCinematicScreen || writer.Count() == kDemoPlayersScreen) {
        ScreenDefinition panel;
        const bool cinematic = writer.Count() == kDemoCinematicScreen;
        if (cinematic) DemoCinematicScreen(panel);
        else DemoPlayersScreen(panel);
        writer.Add(u"Screens", cinematic ? u"Cinematic.scr" : u"Players.scr", BuildScreen(panel), true);
        continue;
      }
      // Listed numbers with no builder get the shared definition that was merely reset, under a
      // name made from the number.
      const std::u16string n = u"Window" + std::u16string(1, char16_t(u'0' + writer.Count() / 10)) +
                               std::u16string(1, char16_t(u'0' + writer.Count() % 10)) + u".scr";
      writer.Add(u"Screens", n, BuildScreen(empty), true);
    }
  };
  emptyUpTo(kDemoHudScreen - 1);
  ScreenDefinition hud;
  DemoHudScreen(hud);
  writer.Add(u"Screens", u"Hud.scr", BuildScreen(hud), true);
  emptyUpTo(kDemoTooltipScreen - 1);
  ScreenDefinition tooltip;
  DemoTooltipScreen(tooltip);
  writer.Add(u"Screens", u"Tooltip.scr", BuildScreen(tooltip), true);
  emptyUpTo(kDemoBackdropScreen - 1);
  ScreenDefinition backdrop;
  DemoBackdropScreen(backdrop);
  writer.Add(u"Screens", u"Backdrop.scr", BuildScreen(backdrop), true);
  ScreenDefinition quitConfirm;
  DemoMenuScreen(kDemoQuitConfirmScreen, quitConfirm);
  // Follows the backdrop with no filling between, so its constant has to be the backdrop's plus
  // one.
  writer.Add(u"Screens", u"QuitConfirm.scr", BuildScreen(quitConfirm), true);
  // The credits (26) stand before the logo.
  emptyUpTo(kDemoLogoScreen - 1);
  writer.Add(u"Screens", u"Logo.scr", plateBytes, true);
  // The network game screen over table 5 (the game options' words).
  emptyUpTo(kDemoNetworkGameScreen - 1);
  ScreenDefinition network;
  DemoNetworkScreen(kDemoNetworkGameScreen, network);
  writer.Add(u"Screens", u"NetworkGame.scr", BuildScreen(network), true);
  emptyUpTo(kDemoStartScreen - 1);
  ScreenDefinition widgets;
  DemoStartScreen(widgets);
  writer.Add(u"Screens", u"Widgets.scr", BuildScreen(widgets), true);
  emptyUpTo(kDemoMessageScreen - 1);
  ScreenDefinition message;
  DemoMessageScreen(message);
  writer.Add(u"Screens", u"Message.scr", BuildScreen(message), true);
  emptyUpTo(kDemoGalleryScreen - 1);
  ScreenDefinition gallery;
  DemoGalleryScreen(gallery);
  writer.Add(u"Screens", u"Gallery.scr", BuildScreen(gallery), true);
  emptyUpTo(kDemoExitFirstScreen - 1);
  writer.Add(u"Screens", u"ExitFirst.scr", plateBytes, true);
  // Takes the number right behind ExitFirst, again without filling between the two.
  writer.Add(u"Screens", u"Continue.scr", BuildScreen(withButton), true);
  // Fills up to number 79, which brings the archive to 80 entries.
  emptyUpTo(79);
}

}  // namespace kit

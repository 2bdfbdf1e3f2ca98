/*
 * Reads, copies and evaluates what the descriptors of all widget types share. A record is read in
 * file order: ReadCommon takes the identity, tooltip ids and hooks, then ReadTypePart lets the
 * layout for the type and version direct each stored value to the member that Field names. Copying
 * uses the same Field binding, so a class describes its members once for both. The evaluators all
 * go through KeyPair, which finds the keyframes around a time and moves the key track's cursor, so
 * they aren't const. Keys for files that store none come from one program-wide counter.
 */
#include "ui/UIWidgetDescriptor.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"

namespace {

// Counted unsigned, so a very long run wraps instead of overflowing.
uint32_t g_legacyKeyCounter = 0;

// The fixed part of the common record and its two list counts.
uint64_t SmallestCommonPart(float version) {
  if (version < 1.02f) return 5 + 16 + 4;  // an empty name, the words, the text-id count
  if (version < 1.03f) return 20 + 4;
  if (version < 1.05f) return 20 + 4 + 4;  // and the hook count
  // The 24 bytes are the five words plus the input flag and its three padding bytes; with the two
  // counts the smallest common part is 32 bytes.
  return 24 + 4 + 4;
}

constexpr int32_t kScrollBarType = 7;

}  // namespace

UIWidgetDescriptor::UIWidgetDescriptor() {
  tooltipTextIds.Init(8, 8);
  eventHooks.Init(4, 4);
  keyTrack.Reset(1.0f, 8, 4);
  children.Init(128, 128);
}

void UIWidgetDescriptor::Reset() {
  key = -1;
  id = -1;
  layer = 0;
  inputIgnored = 0;
  tabIndex = 0;
  tooltipKey = -1;
  tooltipTextIds.Reset(8, 8);
  eventHooks.Reset(4, 4);
  keyTrack.ResetKeepSizes();
}

bool UIWidgetDescriptor::CopyFrom(const UIWidgetDescriptor&) { return false; }

bool UIWidgetDescriptor::ReadRecord(Z_ByteReader&, float) { return false; }

UIRecordLayout::FieldRef UIWidgetDescriptor::Field(int32_t, UIRecordLayout::Field) { return {}; }

// Succeeds without reading anything, unlike ReadRecord, because a type with nothing between its
// type part and keyframes is still complete.
bool UIWidgetDescriptor::ReadExtras(Z_ByteReader&, float) { return true; }

bool UIWidgetDescriptor::CopyExtras(const UIWidgetDescriptor&) { return true; }

void UIWidgetDescriptor::CopyTypeParts(const UIWidgetDescriptor& source) { CopyTypeFields(source, GetType()); }

// The increment comes first, so the first key handed out is 1.
int32_t UIWidgetDescriptor::NextLegacyKey() { return int32_t(++g_legacyKeyCounter); }

uint64_t UIWidgetDescriptor::SmallestRecordSize(int32_t widgetType, float version) {
  const UIRecordLayout::Layout* part = UIRecordLayout::TypePart(widgetType, version);
  // A type without a layout in this version gives 0, which callers must treat as "no such record"
  // and not as a size.
  if (!part) return 0;
  uint64_t size = SmallestCommonPart(version) + part->size + 4;  // and the keyframe count
  switch (widgetType) {
    case 10:  // choice lists: item text ids
      size += 4;
      break;
    case 4:  // text lists: item text ids and two bars
      size += 4 + 2 * SmallestRecordSize(kScrollBarType, version);
      // The recursion ends there, since a scroll bar takes the default branch.
      break;
    case 5:  // list boxes: columns and two bars
      size += 4 + 2 * SmallestRecordSize(kScrollBarType, version);
      break;
    case 6:  // drop-down lists: a whole text-list record in place of a common part
      // The common part counted above is taken out again, because the embedded text-list record
      // brings its own. What remains is the type part, the keyframe count and one smallest
      // text-list record.
      size += SmallestRecordSize(4, version) - SmallestCommonPart(version);
      break;
    default:
      break;
  }
  return size;
}

// The two lists are appended to, not cleared, so the descriptor must have been reset first. A
// failure part-way leaves the fields and entries read so far in place.
bool UIWidgetDescriptor::ReadCommon(Z_ByteReader& in, float version) {
  uint32_t words[5] = {};
  if (version < 1.02f) {
    Z_String name;  // kept by the designer's tools only
    if (!name.Load(in)) return false;
    // Starts at 1 because these files hold no key; words 1 to 4 then mean the same in both
    // branches.
    for (int i = 1; i < 5; ++i)
      if (!in.ReadU32(words[i])) return false;
    key = NextLegacyKey();
  } else {
    for (int i = 0; i < 3; ++i)
      if (!in.ReadU32(words[i])) return false;
    // From 1.05 on, the input flag and three padding bytes sit between the layer and the tab
    // index, which splits the word loop in two.
    if (version >= 1.05f && !(in.ReadU8(inputIgnored) && in.Skip(3))) return false;
    for (int i = 3; i < 5; ++i)
      if (!in.ReadU32(words[i])) return false;
    key = int32_t(words[0]);
  }
  id = int32_t(words[1]);
  layer = words[2];
  tabIndex = int32_t(words[3]);
  tooltipKey = int32_t(words[4]);

  uint32_t count = 0;
  // The count is checked against the reader before the loop, so one that it refuses adds no
  // entries.
  if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t textId = 0;
    if (!in.ReadU32(textId) || !tooltipTextIds.AddTail(textId)) return false;
  }
  if (version < 1.03f) return true;
  if (!in.ReadU32(count) || !in.CanRead(count, EventHook::kSmallestStoredSize)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    EventHook hook;
    if (!hook.Read(in) || !eventHooks.AddTail(hook)) return false;
  }
  return true;
}

bool UIWidgetDescriptor::ReadTypePart(Z_ByteReader& in, float version, int32_t layoutType, Z_Color keyColors[6],
                                      uint32_t& keyColorMask) {
  keyColorMask = 0;
  const UIRecordLayout::Layout* layout = UIRecordLayout::TypePart(layoutType, version);
  if (!layout) return false;
  using F = UIRecordLayout::Field;
  return UIRecordLayout::ReadBlock(in, *layout, [&](F f) {
    // Keyframe colours have no member here, so they are bound to the caller's array. This needs
    // kKeyColor1 to kKeyColor6 to be consecutive: kKeyColor3 gives n = 2, sets mask bit 4 and
    // fills keyColors[2]. Entries without a bit are not written.
    if (f >= F::kKeyColor1 && f <= F::kKeyColor6) {
      const uint32_t n = uint32_t(f) - uint32_t(F::kKeyColor1);
      keyColorMask |= 1u << n;
      return UIRecordLayout::Bind(keyColors[n]);
    }
    return Field(layoutType, f);
  });
}

// Keyframes and embedded children are not copied here; the class's own copy has to deal with them.
void UIWidgetDescriptor::CopyCommon(const UIWidgetDescriptor& source) {
  key = source.key;
  id = source.id;
  layer = source.layer;
  inputIgnored = source.inputIgnored;
  tabIndex = source.tabIndex;
  tooltipKey = source.tooltipKey;
  source.tooltipTextIds.CopyTo(tooltipTextIds);
  source.eventHooks.CopyTo(eventHooks);
}

void UIWidgetDescriptor::CopyTypeFields(const UIWidgetDescriptor& source, int32_t layoutType) {
  // The newest layout drives the copy whatever version the source was read from, so a member bound
  // only to a field missing from that layout isn't copied.
  const UIRecordLayout::Layout* layout = UIRecordLayout::NewestTypePart(layoutType);
  if (!layout) return;
  for (uint32_t i = 0; i < layout->count; ++i) {
    const UIRecordLayout::Field f = layout->slots[i].field;
    UIRecordLayout::CopyField(source.Field(layoutType, f), Field(layoutType, f));
  }
}

bool UIWidgetDescriptor::KeyPair(float time, const UIWidgetKey*& current, const UIWidgetKey*& next, float& fraction) {
  void* a = nullptr;
  void* b = nullptr;
  fraction = keyTrack.EvaluatePair(time, &a, &b);
  current = static_cast<const UIWidgetKey*>(a);
  next = static_cast<const UIWidgetKey*>(b);
  // A null current means that no keyframe applies yet. On success next may still be null, in which
  // case callers take current unblended and ignore the fraction.
  return current != nullptr;
}

bool UIWidgetDescriptor::EvaluatePosition(float time, Z_Vector& out) {
  const UIWidgetKey *a, *b;
  float f;
  if (!KeyPair(time, a, b, f)) return false;
  if (!b) out = a->position;
  else VectorLerpClamped(a->position, b->position, out, f);
  return true;
}

bool UIWidgetDescriptor::EvaluatePositionXY(float time, float& x, float& y) {
  Z_Vector p{x, y, 0.0f, 1.0f};
  if (!EvaluatePosition(time, p)) return false;
  x = p.x;
  y = p.y;
  return true;
}

bool UIWidgetDescriptor::EvaluateSize(float time, float& width, float& height) {
  const UIWidgetKey *a, *b;
  float f;
  if (!KeyPair(time, a, b, f)) return false;
  if (!b) {
    width = a->width;
    height = a->height;
  } else {
    // From width 0.2 to 0.6 at fraction 0.25 this gives 0.2 + 0.25 * 0.4 = 0.3.
    width = a->width + f * (b->width - a->width);
    height = a->height + f * (b->height - a->height);
  }
  return true;
}

namespace {

bool BlendColor(const Z_Color* a, const Z_Color* b, float f, Z_Color& out) {
  // A null colour comes from KeyColor when the class has fewer colours than asked for; out then
  // stays unchanged.
  if (!a) return false;
  if (!b) out = *a;
  else Z_Color::Lerp(*a, *b, out, f);
  return true;
}

}  // namespace

bool UIWidgetDescriptor::EvaluateColor(float time, Z_Color& out) {
  const UIWidgetKey *a, *b;
  float f;
  // KeyPair has to stay first: when it fails a is null, and the && keeps a->color from being
  // reached.
  return KeyPair(time, a, b, f) && BlendColor(&a->color, b ? &b->color : nullptr, f, out);
}

bool UIWidgetDescriptor::EvaluateDisabledColor(float time, Z_Color& out) {
  const UIWidgetKey *a, *b;
  float f;
  return KeyPair(time, a, b, f) && BlendColor(&a->disabledColor, b ? &b->disabledColor : nullptr, f, out);
}

bool UIWidgetDescriptor::EvaluateKeyColor(float time, uint32_t n, Z_Color& out) {
  const UIWidgetKey *a, *b;
  float f;
  // Both keyframes belong to one class, so KeyColor is asked for the same n on each side.
  return KeyPair(time, a, b, f) && BlendColor(KeyColor(*a, n), b ? KeyColor(*b, n) : nullptr, f, out);
}

#pragma once
#include <cstdint>

#include "foundation/Z_KeyTrack.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "ui/EventHook.h"
#include "ui/UIRecordLayout.h"
#include "ui/UIWidgetKey.h"

class Z_ByteReader;

// The designer's description of one widget of a screen: identity, layer,
// tooltip, event hooks, the class's settings and keyframes along the screen's
// timeline. Each widget type has its class; screens keep them in the slots of
// a ScreenDefinition and widgets keep pointers to them, so a stored
// descriptor is only read (the tab index excepted, which screens renumber).
class UIWidgetDescriptor {
 public:
  UIWidgetDescriptor();
  virtual ~UIWidgetDescriptor() = default;
  UIWidgetDescriptor(const UIWidgetDescriptor&) = delete;
  UIWidgetDescriptor& operator=(const UIWidgetDescriptor&) = delete;

  // The widget type of the class (0 image .. 13 effect).
  virtual int32_t GetType() const = 0;
  // Every field of the class and its bases to its default; tooltip text ids,
  // event hooks and keyframes emptied. Embedded scroll bars are left as they are.
  virtual void Reset();
  // Writes the keyframe values at time into out, which must be the class's
  // keyframe record type; nothing is written when no keyframe is at or before time.
  virtual void Evaluate(UIWidgetKey& out, float time) = 0;
  // Inserts a copy of key (the class's record type) at time; with keyframes
  // already there it takes the values the animation has at that time. False
  // when a keyframe sits at that time.
  virtual bool AddKey(const UIWidgetKey& key, float time) = 0;
  // Removes the keyframe stored at that address.
  virtual void RemoveKey(const UIWidgetKey* key) = 0;
  // The class's copy (settings, hooks, embedded bars, columns, keyframes
  // entered in this track); false when source is of another class.
  virtual bool CopyFrom(const UIWidgetDescriptor& source);
  // Reads the class's record of a file version; starts with Reset.
  virtual bool ReadRecord(Z_ByteReader& in, float version);
  // The member a stored field of layoutType's type part binds to (the class's
  // own type, or a base's whose part the record embeds); unbound is empty.
  virtual UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field);
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) const {
    return const_cast<UIWidgetDescriptor*>(this)->Field(layoutType, field);
  }

  // The keyframes as every class has them.
  virtual uint32_t KeyCount() const = 0;
  virtual const UIWidgetKey* KeyAt(uint32_t i) const = 0;
  // Colour n (0..5) appended by the class's key record; null past its colours.
  virtual const Z_Color* KeyColor(const UIWidgetKey& key, uint32_t n) const = 0;

  // Channel evaluators. Each leaves its out values unchanged (and answers
  // false) when no keyframe is at or before time.
  // x, y and z blended; with one keyframe applying, its whole position (w too).
  bool EvaluatePosition(float time, Z_Vector& out);
  bool EvaluatePositionXY(float time, float& x, float& y);
  bool EvaluateSize(float time, float& width, float& height);
  bool EvaluateColor(float time, Z_Color& out);
  bool EvaluateDisabledColor(float time, Z_Color& out);
  bool EvaluateKeyColor(float time, uint32_t n, Z_Color& out);

  // The fewest bytes a record of a widget type can take in a version; 0 when
  // the type has no record in that version.
  static uint64_t SmallestRecordSize(int32_t widgetType, float version);
  // The key given to each descriptor of a file that stores none: one counter
  // for the whole program, counted up before use and never reset.
  static int32_t NextLegacyKey();

  int32_t key = -1;
  int32_t id = -1;
  uint32_t layer = 0;
  uint8_t inputIgnored = 0;
  int32_t tabIndex = 0;
  int32_t tooltipKey = -1;
  Z_ValueList<uint32_t> tooltipTextIds;
  Z_ValueList<EventHook> eventHooks;
  // Points at the records of the class's key array, in time order.
  Z_KeyTrack keyTrack;
  // Embedded descriptors (the scroll bars of list widgets).
  Z_List<UIWidgetDescriptor> children;

 protected:
  bool ReadCommon(Z_ByteReader& in, float version);
  // The type part of layoutType; old files' keyframe colours go to
  // keyColors, and keyColorMask gets a bit per colour the version holds.
  bool ReadTypePart(Z_ByteReader& in, float version, int32_t layoutType, Z_Color keyColors[6],
                    uint32_t& keyColorMask);
  // What a class's record holds between its type part and its keyframes
  // (item text ids, columns, embedded scroll bars).
  virtual bool ReadExtras(Z_ByteReader& in, float version);
  virtual bool CopyExtras(const UIWidgetDescriptor& source);
  // The stored settings of the class (its type part or parts).
  virtual void CopyTypeParts(const UIWidgetDescriptor& source);
  void CopyCommon(const UIWidgetDescriptor& source);
  // Every stored field of layoutType's type part.
  void CopyTypeFields(const UIWidgetDescriptor& source, int32_t layoutType);
  // The pair of keyframes around time and the fraction between them; false when none applies.
  bool KeyPair(float time, const UIWidgetKey*& current, const UIWidgetKey*& next, float& fraction);
};

#pragma once
#include <cmath>
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"
#include "ui/UIKeySet.h"
#include "ui/UIWidgetDescriptor.h"

// The keyframe half every descriptor class shares, over its own key record
// type: the key set, evaluation, editing and the keyframe list of its record.
// kType is the class's widget type; kEvaluatedColors is how many of the
// appended colours Evaluate writes.
template <typename Base, typename Key, int32_t kType, uint32_t kEvaluatedColors = Key::kColorCount>
class UIKeyedDescriptor : public Base {
 public:
  using KeyType = Key;

  int32_t GetType() const override { return kType; }

  void Reset() override {
    Base::Reset();
    keySet.Free();
  }

  void Evaluate(UIWidgetKey& out, float time) override {
    const UIWidgetKey* current = nullptr;
    const UIWidgetKey* next = nullptr;
    float f = 0.0f;
    if (!this->KeyPair(time, current, next, f)) return;
    Key& o = static_cast<Key&>(out);
    const Key& a = static_cast<const Key&>(*current);
    if (!next) {
      o.position = a.position;
      o.width = a.width;
      o.height = a.height;
      o.color = a.color;
      o.disabledColor = a.disabledColor;
      for (uint32_t c = 0; c < kEvaluatedColors; ++c) o.Colors()[c] = a.Colors()[c];
      return;
    }
    const Key& b = static_cast<const Key&>(*next);
    VectorLerpClamped(a.position, b.position, o.position, f);
    o.width = a.width + f * (b.width - a.width);
    o.height = a.height + f * (b.height - a.height);
    Z_Color::Lerp(a.color, b.color, o.color, f);
    Z_Color::Lerp(a.disabledColor, b.disabledColor, o.disabledColor, f);
    for (uint32_t c = 0; c < kEvaluatedColors; ++c) Z_Color::Lerp(a.Colors()[c], b.Colors()[c], o.Colors()[c], f);
  }

  bool AddKey(const UIWidgetKey& key, float time) override {
    if (std::isnan(time)) return false;
    const float stored = time < this->keyTrack.GetLength() ? time : this->keyTrack.GetLength();
    for (const Z_KeyTrack::Node* n = this->keyTrack.First(); n; n = n->next)
      if (n->time == stored) return false;
    Key fresh = static_cast<const Key&>(key);
    if (keySet.count) Evaluate(fresh, time);
    fresh.time = time;
    return keySet.Rebuild(this->keyTrack, [](uint32_t) { return true; }, &fresh);
  }

  void RemoveKey(const UIWidgetKey* key) override {
    for (uint32_t i = 0; i < keySet.count; ++i)
      if (static_cast<const UIWidgetKey*>(&keySet.keys[i]) == key) {
        keySet.Rebuild(this->keyTrack, [i](uint32_t j) { return j != i; }, nullptr);
        return;
      }
  }

  // Settings, hooks, embedded descriptors, then the class's own keyframes.
  bool CopyFrom(const UIWidgetDescriptor& source) override {
    if (&source == this) return true;
    if (source.GetType() != this->GetType()) return false;
    // Same widget type, same most-derived class: this level is in it too.
    const UIKeyedDescriptor& s = static_cast<const UIKeyedDescriptor&>(source);
    this->Reset();
    this->CopyCommon(s);
    this->CopyTypeParts(s);
    return this->CopyExtras(s) && keySet.CopyFrom(s.keySet, this->keyTrack);
  }

  bool ReadRecord(Z_ByteReader& in, float version) override { return ReadOwnRecord(in, version, this->GetType()); }

  uint32_t KeyCount() const override { return keySet.count; }
  const UIWidgetKey* KeyAt(uint32_t i) const override { return i < keySet.count ? &keySet.keys[i] : nullptr; }
  const Z_Color* KeyColor(const UIWidgetKey& key, uint32_t n) const override {
    return n < Key::kColorCount ? &static_cast<const Key&>(key).Colors()[n] : nullptr;
  }

  UIKeySet<Key> keySet;

 protected:
  // Reset, the common part, the type part of layoutType, the extras and this
  // level's keyframe list.
  bool ReadOwnRecord(Z_ByteReader& in, float version, int32_t layoutType) {
    this->Reset();
    Z_Color colors[6];
    uint32_t mask = 0;
    return this->ReadCommon(in, version) && this->ReadTypePart(in, version, layoutType, colors, mask) &&
           this->ReadExtras(in, version) && keySet.Read(in, version, colors, mask);
  }
};

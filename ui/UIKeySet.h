#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_KeyTrack.h"
#include "ui/UIRecordLayout.h"
#include "ui/UIWidgetKey.h"

// A descriptor's keyframes: an owned array of records that its key track
// points into. The track holds each record as a UIWidgetKey pointer.
template <typename Key>
struct UIKeySet {
  uint32_t count = 0;
  std::unique_ptr<Key[]> keys;

  void Free() {
    keys.reset();
    count = 0;
  }

  // The member a keyframe field binds to.
  static UIRecordLayout::FieldRef BindField(Key& k, UIRecordLayout::Field f) {
    using F = UIRecordLayout::Field;
    switch (f) {
      case F::kTime: return UIRecordLayout::Bind(k.time);
      case F::kPositionX: return UIRecordLayout::Bind(k.position.x);
      case F::kPositionY: return UIRecordLayout::Bind(k.position.y);
      case F::kPositionZ: return UIRecordLayout::Bind(k.position.z);
      case F::kPositionW: return UIRecordLayout::Bind(k.position.w);
      case F::kWidth: return UIRecordLayout::Bind(k.width);
      case F::kHeight: return UIRecordLayout::Bind(k.height);
      case F::kColor: return UIRecordLayout::Bind(k.color);
      case F::kDisabledColor: return UIRecordLayout::Bind(k.disabledColor);
      default: break;
    }
    const uint32_t n = uint32_t(f) - uint32_t(F::kKeyColor1);
    if (f >= F::kKeyColor1 && f <= F::kKeyColor6 && n < Key::kColorCount) return UIRecordLayout::Bind(k.Colors()[n]);
    return {};
  }

  static uint64_t StoredSize(float version) { return UIRecordLayout::KeyFrame(version, Key::kColorCount).size; }

  // The keyframe list of a version: a count, then the records. Old files keep
  // the appended colours once in the type part (keyColors, with a bit in mask
  // for each colour held) and every keyframe gets them. A count the bytes
  // left cannot hold is refused before anything is allocated.
  bool Read(Z_ByteReader& in, float version, const Z_Color keyColors[6], uint32_t mask) {
    Free();
    uint32_t n = 0;
    if (!in.ReadU32(n) || !in.CanRead(n, StoredSize(version))) return false;
    if (n == 0) return true;
    keys.reset(new (std::nothrow) Key[n]);
    if (!keys) return false;
    count = n;
    const UIRecordLayout::Layout layout = UIRecordLayout::KeyFrame(version, Key::kColorCount);
    for (uint32_t i = 0; i < n; ++i) {
      Key& k = keys[i];
      if (!UIRecordLayout::ReadBlock(in, layout, [&k](UIRecordLayout::Field f) { return BindField(k, f); }))
        return false;
      if (version < 1.06f)
        for (uint32_t c = 0; c < Key::kColorCount; ++c)
          if (mask & (1u << c)) k.Colors()[c] = keyColors[c];
    }
    return true;
  }

  // Files every record in the track at its time. A time that is NaN would
  // break the track's order, and a second record at one time is refused by
  // the track: both stay in the array, out of the track.
  void Enter(Z_KeyTrack& track) {
    for (uint32_t i = 0; i < count; ++i)
      if (!std::isnan(keys[i].time)) track.Insert(static_cast<UIWidgetKey*>(&keys[i]), keys[i].time);
  }

  // A new array with copies of source's records, entered in track.
  bool CopyFrom(const UIKeySet& source, Z_KeyTrack& track) {
    Free();
    if (source.count == 0) return true;
    keys.reset(new (std::nothrow) Key[source.count]);
    if (!keys) return false;
    count = source.count;
    for (uint32_t i = 0; i < count; ++i) keys[i] = source.keys[i];
    Enter(track);
    return true;
  }

  // Replaces the array by one with the records of keep (a predicate on the
  // index) and, when added is given, that record at the end; the track is
  // rebuilt from the new array.
  template <typename Keep>
  bool Rebuild(Z_KeyTrack& track, Keep keep, const Key* added) {
    uint32_t n = added ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) n += keep(i) ? 1 : 0;
    std::unique_ptr<Key[]> fresh;
    if (n) {
      fresh.reset(new (std::nothrow) Key[n]);
      if (!fresh) return false;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
      if (keep(i)) fresh[at++] = keys[i];
    if (added) fresh[at++] = *added;
    keys = std::move(fresh);
    count = n;
    track.ResetKeepSizes();
    Enter(track);
    return true;
  }
};

/*
 * Collects widget descriptors, tooltip windows, groups, regions and timed entries in public
 * vectors, and Into replays them into a definition. Add, Entry and Group return references, so a
 * caller finishes an item in place before Into runs. Into resets its target first and leaves the
 * builder unchanged, so one builder can fill several definitions.
 */
#pragma once
// Screen definitions made in code for the screen and widget tests: the
// descriptors of each block, groups, regions and timed entries, then one
// call that fills a definition with them.
#include <memory>
#include <vector>

#include "ui/ControlGroup.h"
#include "ui/HitRegion.h"
#include "ui/ScreenDefinition.h"
#include "ui/TimedEntry.h"
#include "ui/UITooltipWindowDescriptor.h"
#include "ui/UIWidgetDescriptor.h"

class ScreenBuilder {
 public:
  // A descriptor of the widget type's class with key, id and layer.
  template <typename D = UIWidgetDescriptor>
  D& Add(int32_t widgetType, int32_t key, int32_t id = -1, uint32_t layer = 0) {
    // Descriptors are filed by block index because Into hands them over block by block; the type
    // must be one that a block holds.
    uint32_t block = 0;
    while (block < ScreenDefinition::kWidgetBlockCount && ScreenDefinition::BlockWidgetType(block) != widgetType)
      ++block;
    std::unique_ptr<UIWidgetDescriptor> d = ScreenDefinition::CreateDescriptor(widgetType);
    d->key = key;
    d->id = id;
    d->layer = layer;
    // The cast is unchecked, so D must be the class created for widgetType or a base of it. The
    // reference outlives later Add calls, since a growing vector moves the pointers and not the
    // descriptors.
    D& out = static_cast<D&>(*d);
    blocks[block].push_back(std::move(d));
    return out;
  }
  // Keyframes of a descriptor class, in time order.
  template <typename D>
  static void SetKeys(D& d, const std::vector<typename D::KeyType>& keys) {
    d.keySet.Free();
    d.keySet.keys.reset(new typename D::KeyType[keys.size()]);
    d.keySet.count = uint32_t(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) d.keySet.keys[i] = keys[i];
    d.keyTrack.ResetKeepSizes();
    d.keySet.Enter(d.keyTrack);
  }
  template <typename K = UIWidgetKey>
  static K Key(float time, float x, float y, float w, float h, uint32_t argb = 0xFFFFFFFFu) {
    K k;
    k.time = time;
    k.position = Z_Vector{x, y, 0.0001f, 1.0f};
    k.width = w;
    k.height = h;
    k.color = Z_Color(argb);
    k.disabledColor = Z_Color(argb);
    return k;
  }
  // A timed entry that may be skipped and does not block input.
  TimedEntry& Entry(float time, uint32_t key) {
    // The returned reference points into the vector, so finish with it before the next Entry call,
    // which may move the entries.
    entries.emplace_back();
    entries.back().time = time;
    entries.back().key = key;
    entries.back().unskippable = 0;
    return entries.back();
  }
  static ScreenAction Action(uint32_t type, uint32_t key = 0, uint32_t arg = 0) {
    ScreenAction a;
    a.type = type;
    a.key = key;
    a.arg = arg;
    return a;
  }
  ControlGroup& Group(int32_t key, std::vector<uint32_t> members, bool exclusive = false) {
    groups.emplace_back();
    groups.back().key = key;
    groups.back().exclusive = exclusive ? 1 : 0;
    for (uint32_t m : members) groups.back().memberKeys.AddTail(m);
    return groups.back();
  }

  void Into(ScreenDefinition& def) const {
    def.Reset();
    def.timelineLength = timelineLength;
    def.textTableId = textTableId;
    for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
      // An empty block is left as Reset made it, with no slots prepared.
      if (blocks[b].empty()) continue;
      def.PrepareBlock(b, uint32_t(blocks[b].size()));
      for (const auto& d : blocks[b]) def.AddDescriptor(b, *d);
    }
    if (!tooltips.empty()) {
      def.PrepareTooltipWindows(uint32_t(tooltips.size()));
      for (const auto& t : tooltips) def.AddTooltipWindow(t);
    }
    for (const ControlGroup& g : groups) def.controlGroups.AddTail(g);
    for (const HitRegion& r : regions) def.hitRegions.AddTail(r);
    if (!entries.empty()) {
      def.PrepareTimedEntries(uint32_t(entries.size()));
      // The array is filled before the entries go into the track, because the track is ordered by
      // their times.
      for (size_t i = 0; i < entries.size(); ++i) def.timedEntries[i] = entries[i];
      def.EnterTimedEntries();
    }
  }

  std::vector<std::unique_ptr<UIWidgetDescriptor>> blocks[ScreenDefinition::kWidgetBlockCount];
  std::vector<UITooltipWindowDescriptor> tooltips;
  std::vector<ControlGroup> groups;
  std::vector<HitRegion> regions;
  std::vector<TimedEntry> entries;
  uint32_t timelineLength = 1000;
  uint32_t textTableId = 0xFFFFFFFFu;
};

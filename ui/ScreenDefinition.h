#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_KeyTrack.h"
#include "foundation/Z_ValueList.h"
#include "ui/ControlGroup.h"
#include "ui/HitRegion.h"
#include "ui/ScreenDescriptorBlock.h"
#include "ui/TimedEntry.h"
#include "ui/UITooltipWindowDescriptor.h"
#include "ui/UIWidgetDescriptor.h"

class Z_Archive;
class Z_ByteReader;
class Z_File;
class Z_String;

// One interface screen as its "SCRN" file describes it: the widget
// descriptors by kind, the tooltip windows, the control groups, the regions
// that take the mouse and the timed entries of its timeline. Definitions are
// read only; screens build their widgets from them and keep pointers into
// them while they exist.
class ScreenDefinition {
 public:
  // Descriptor blocks 0..12 hold widget descriptors; block 13 is the tooltip windows.
  static constexpr uint32_t kWidgetBlockCount = 13;
  static constexpr uint32_t kTooltipBlock = 13;
  static constexpr uint32_t kTimedEntryTrackNodes = 32;

  ScreenDefinition();
  ScreenDefinition(const ScreenDefinition&) = delete;
  ScreenDefinition& operator=(const ScreenDefinition&) = delete;

  // The widget type whose descriptors block b holds; -1 past the widget blocks.
  static int32_t BlockWidgetType(uint32_t block);
  // The first file version that has block b's list.
  static float BlockFirstVersion(uint32_t block);
  // A freshly constructed descriptor of a widget type; null for an unknown type.
  static std::unique_ptr<UIWidgetDescriptor> CreateDescriptor(int32_t widgetType);

  // Entry index of the screens archive; on success the definition index is index.
  bool LoadFromArchive(int32_t index, Z_Archive* archive);
  // A disk file; the definition index stays as it was.
  bool LoadFromFile(const Z_String& path);
  // What the resource cache calls: the archive entry, and the index it is kept under.
  bool LoadEntry(int32_t entry, Z_Archive* archive) { return LoadFromArchive(entry, archive); }
  int32_t CacheIndex() const { return definitionIndex; }
  void SetCacheIndex(int32_t index) { definitionIndex = index; }
  // The file from its position to its end.
  bool Load(Z_File& file);
  // The header and body from bytes. On failure what was read so far stays
  // until Reset.
  bool Read(Z_ByteReader& in);

  // Identity and lists emptied; every slot free, capacities kept.
  void Clear();
  // Every slot destroyed, then Clear.
  void ReleaseDescriptors();
  // What a definition goes through before each load and after its last user.
  void Reset();

  // block's capacity becomes count: a new array of fresh descriptors, all free.
  bool PrepareBlock(uint32_t block, uint32_t count);
  // Copies descriptor into the block's first free slot and appends it to the
  // used list; null when no slot is free or the descriptor is of another kind.
  UIWidgetDescriptor* AddDescriptor(uint32_t block, const UIWidgetDescriptor& descriptor);
  bool PrepareTooltipWindows(uint32_t count);
  UITooltipWindowDescriptor* AddTooltipWindow(const UITooltipWindowDescriptor& window);
  // count default timed entries, none in the track yet.
  bool PrepareTimedEntries(uint32_t count);
  // Files every timed entry in the track by its time; entries whose time is
  // NaN, repeats an entry's time or finds the track full stay out of it.
  void EnterTimedEntries();

  void CopyFrom(const ScreenDefinition& source);

  // The earliest entry of the track (its cursor is set there); the track's
  // Next steps on.
  TimedEntry* FirstTimedEntry();
  // The first entry in time order with that key, or null; moves the cursor.
  TimedEntry* FindTimedEntry(uint32_t key);
  // Capacities of the widget blocks (tooltip windows not counted).
  uint32_t CountWidgetDescriptors() const;

  int32_t definitionIndex = -1;
  uint32_t textTableId = 0xFFFFFFFFu;
  uint32_t timelineLength = 0;
  ScreenDescriptorBlock<UIWidgetDescriptor> blocks[kWidgetBlockCount];
  ScreenDescriptorBlock<UITooltipWindowDescriptor> tooltipWindows;
  Z_ValueList<ControlGroup> controlGroups;
  Z_ValueList<HitRegion> hitRegions;
  uint32_t timedEntryCount = 0;
  std::unique_ptr<TimedEntry[]> timedEntries;
  Z_KeyTrack timedEntryTrack;

 private:
  bool ReadDescriptorList(Z_ByteReader& in, float version, uint32_t block);
  bool ReadTooltipWindows(Z_ByteReader& in);
  bool ReadControlGroups(Z_ByteReader& in, float version);
  bool ReadHitRegions(Z_ByteReader& in);
  bool ReadTimedEntries(Z_ByteReader& in);
};

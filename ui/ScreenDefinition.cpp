/*
 * Loads a screen definition from a versioned byte stream, copies it and answers lookups in its
 * timeline. Both load paths end in Read, which takes the lists in file order; each list first
 * sizes its storage from the stored count and then fills it. Descriptors live in slots owned by
 * their block, and the used and free lists only point at them, so a block must be prepared before
 * anything is added. The timed entries live in one array with a track of pointers over it, which
 * has to be rebuilt whenever that array is replaced.
 */
#include "ui/ScreenDefinition.h"

#include <cmath>
#include <new>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileHeader.h"
#include "foundation/Z_String.h"
#include "ui/UIArchiveEntry.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIChoiceListDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIEffectDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIModelViewDescriptor.h"
#include "ui/UIProgressBarDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UISliderDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace {

constexpr uint32_t kScreenTag = Z_FileTag("SCRN");

// Maps a block's place in the file to a widget type, and the two numberings differ: block 2 holds
// type 8, the check boxes. Type 7, the scroll bar, has no block here, though CreateDescriptor can
// make one.
constexpr int32_t kBlockTypes[ScreenDefinition::kWidgetBlockCount] = {0, 1, 8, 10, 2, 3, 4, 5, 6, 11, 9, 12, 13};
// Runs parallel to kBlockTypes, so both change together. A version 1.02 file has block 11 but not
// blocks 7 and 12, which begin at 1.04 and 1.08.
constexpr float kBlockFrom[ScreenDefinition::kWidgetBlockCount] = {1.00f, 1.00f, 1.00f, 1.00f, 1.00f, 1.00f, 1.00f,
                                                                   1.04f, 1.00f, 1.00f, 1.00f, 1.02f, 1.08f};

}  // namespace

ScreenDefinition::ScreenDefinition() { Clear(); }

int32_t ScreenDefinition::BlockWidgetType(uint32_t block) {
  return block < kWidgetBlockCount ? kBlockTypes[block] : -1;
}

float ScreenDefinition::BlockFirstVersion(uint32_t block) {
  if (block < kWidgetBlockCount) return kBlockFrom[block];
  return block == kTooltipBlock ? 1.01f : 0.0f;
}

// Allocation does not throw, so null means either an unknown type or no memory; callers treat both
// as a failure.
std::unique_ptr<UIWidgetDescriptor> ScreenDefinition::CreateDescriptor(int32_t widgetType) {
  UIWidgetDescriptor* d = nullptr;
  switch (widgetType) {
    case 0: d = new (std::nothrow) UIImageDescriptor; break;
    case 1: d = new (std::nothrow) UIButtonDescriptor; break;
    case 2: d = new (std::nothrow) UILabelDescriptor; break;
    case 3: d = new (std::nothrow) UIEditBoxDescriptor; break;
    case 4: d = new (std::nothrow) UITextListDescriptor; break;
    case 5: d = new (std::nothrow) UIListBoxDescriptor; break;
    case 6: d = new (std::nothrow) UIDropDownListDescriptor; break;
    case 7: d = new (std::nothrow) UIScrollBarDescriptor; break;
    case 8: d = new (std::nothrow) UICheckBoxDescriptor; break;
    case 9: d = new (std::nothrow) UISliderDescriptor; break;
    case 10: d = new (std::nothrow) UIChoiceListDescriptor; break;
    case 11: d = new (std::nothrow) UIProgressBarDescriptor; break;
    case 12: d = new (std::nothrow) UIModelViewDescriptor; break;
    case 13: d = new (std::nothrow) UIEffectDescriptor; break;
    default: break;
  }
  return std::unique_ptr<UIWidgetDescriptor>(d);
}

bool ScreenDefinition::LoadFromArchive(int32_t index, Z_Archive* archive) {
  Z_File file;
  if (!archive || !file.OpenArchiveEntry(index, archive)) return false;
  const bool ok = Load(file);
  file.Close();
  // Set only after a complete load, so a failed one leaves the former index in place.
  if (ok) definitionIndex = index;
  return ok;
}

bool ScreenDefinition::LoadFromFile(const Z_String& path) {
  Z_File file;
  if (!file.Open(path)) return false;
  const bool ok = Load(file);
  file.Close();
  return ok;
}

// The bytes exist only during this call, so nothing that Read stores may point into them.
bool ScreenDefinition::Load(Z_File& file) {
  std::vector<uint8_t> bytes;
  if (!UIArchiveEntry::ReadRest(file, bytes)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  return Read(in);
}

// Lists that the version lacks are skipped without being touched. A definition that held another
// screen therefore needs Reset first, or those lists would keep their old contents.
bool ScreenDefinition::Read(Z_ByteReader& in) {
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, kScreenTag)) return false;
  // Compared as stored, so a NaN version is refused too.
  if (!header.VersionIn(1.00f, 1.09f)) return false;
  const float v = header.version;
  if (!in.ReadU32(textTableId)) return false;
  if (v >= 1.03f && !in.ReadU32(timelineLength)) return false;
  for (uint32_t b = 0; b < kWidgetBlockCount; ++b)
    if (v >= kBlockFrom[b] && !ReadDescriptorList(in, v, b)) return false;
  // The order of these calls is the order in the file. In a 1.01 file the hit regions follow the
  // tooltip windows directly; from 1.02 on the control groups lie between them.
  if (v >= 1.01f && !ReadTooltipWindows(in)) return false;
  if (v >= 1.02f && !ReadControlGroups(in, v)) return false;
  if (v >= 1.01f && !ReadHitRegions(in)) return false;
  if (v >= 1.03f && !ReadTimedEntries(in)) return false;
  return true;
}

bool ScreenDefinition::ReadDescriptorList(Z_ByteReader& in, float version, uint32_t block) {
  const int32_t type = kBlockTypes[block];
  uint32_t count = 0;
  // The count is held against the bytes left before PrepareBlock allocates for it, so a damaged
  // count cannot ask for a huge block.
  if (!in.ReadU32(count) || !in.CanRead(count, UIWidgetDescriptor::SmallestRecordSize(type, version)) ||
      !PrepareBlock(block, count))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<UIWidgetDescriptor> record = CreateDescriptor(type);
    // Each record is read into a temporary and then copied into a slot. The block was prepared for
    // exactly count slots of this type, so a free one is there for each record.
    if (!record || !record->ReadRecord(in, version) || !AddDescriptor(block, *record)) return false;
  }
  return true;
}

bool ScreenDefinition::ReadTooltipWindows(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, UITooltipWindowDescriptor::kSmallestStoredSize)) return false;
  if (!PrepareTooltipWindows(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    UITooltipWindowDescriptor window;
    if (!window.Read(in) || !AddTooltipWindow(window)) return false;
  }
  return true;
}

bool ScreenDefinition::ReadControlGroups(Z_ByteReader& in, float version) {
  // Emptied before the count is read, so that even a failed read leaves no groups of an earlier
  // screen behind.
  controlGroups.Reset(32, 32);
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, ControlGroup::SmallestStoredSize(version))) return false;
  for (uint32_t i = 0; i < count; ++i) {
    ControlGroup group;
    if (!group.Read(in, version) || !controlGroups.AddTail(group)) return false;
  }
  return true;
}

bool ScreenDefinition::ReadHitRegions(Z_ByteReader& in) {
  hitRegions.Reset(64, 64);
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, HitRegion::kStoredSize)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    HitRegion region;
    if (!region.Read(in) || !hitRegions.AddTail(region)) return false;
  }
  return true;
}

bool ScreenDefinition::ReadTimedEntries(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, TimedEntry::kSmallestStoredSize) || !PrepareTimedEntries(count))
    return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!timedEntries[i].Read(in)) return false;
  // The track is filled only once every entry has its time, since the time is the key it is filed
  // under. A failed read leaves the track empty.
  EnterTimedEntries();
  return true;
}

void ScreenDefinition::Clear() {
  definitionIndex = -1;
  textTableId = 0xFFFFFFFFu;
  timelineLength = 0;
  // The slots keep their old descriptors but count as free; AddDescriptor overwrites them when
  // they are used again.
  for (ScreenDescriptorBlock<UIWidgetDescriptor>& b : blocks) b.FreeAllSlots();
  tooltipWindows.FreeAllSlots();
  controlGroups.Reset(32, 32);
  hitRegions.Reset(64, 64);
  timedEntries.reset();
  timedEntryCount = 0;
  timedEntryTrack.Reset(1.0f, kTimedEntryTrackNodes, 0);
}

void ScreenDefinition::ReleaseDescriptors() {
  // Released before Clear, which then finds no slots to put back on the free lists.
  for (ScreenDescriptorBlock<UIWidgetDescriptor>& b : blocks) b.Release();
  tooltipWindows.Release();
  Clear();
}

void ScreenDefinition::Reset() {
  ReleaseDescriptors();
  Clear();
}

bool ScreenDefinition::PrepareBlock(uint32_t block, uint32_t count) {
  if (block >= kWidgetBlockCount) return false;
  ScreenDescriptorBlock<UIWidgetDescriptor>& b = blocks[block];
  // Destroys the block's former descriptors, so pointers to them must not be used after this call.
  b.Release();
  b.used.Init(count, 1);
  b.free.Init(count, 1);
  b.slots.resize(count);
  for (std::unique_ptr<UIWidgetDescriptor>& s : b.slots) {
    s = CreateDescriptor(kBlockTypes[block]);
    if (!s) {
      b.Release();
      return false;
    }
  }
  // Set only when every slot exists; a failed allocation releases the block and leaves its
  // capacity at 0.
  b.capacity = count;
  b.FreeAllSlots();
  return true;
}

bool ScreenDefinition::PrepareTooltipWindows(uint32_t count) {
  ScreenDescriptorBlock<UITooltipWindowDescriptor>& b = tooltipWindows;
  b.Release();
  b.used.Init(count, 1);
  b.free.Init(count, 1);
  b.slots.resize(count);
  for (std::unique_ptr<UITooltipWindowDescriptor>& s : b.slots) {
    s.reset(new (std::nothrow) UITooltipWindowDescriptor);
    if (!s) {
      b.Release();
      return false;
    }
  }
  b.capacity = count;
  b.FreeAllSlots();
  return true;
}

UIWidgetDescriptor* ScreenDefinition::AddDescriptor(uint32_t block, const UIWidgetDescriptor& descriptor) {
  if (block >= kWidgetBlockCount) return nullptr;
  ScreenDescriptorBlock<UIWidgetDescriptor>& b = blocks[block];
  UIWidgetDescriptor* slot = b.free.First();
  // The slot is copied into while it is still at the head of the free list. A refused copy thus
  // loses no slot, and RemoveHead below takes this same one.
  if (!slot || !slot->CopyFrom(descriptor)) return nullptr;
  b.free.RemoveHead();
  b.used.Add(slot);
  return slot;
}

UITooltipWindowDescriptor* ScreenDefinition::AddTooltipWindow(const UITooltipWindowDescriptor& window) {
  // Plain assignment cannot refuse the window, so here the slot may leave the free list before the
  // copy.
  UITooltipWindowDescriptor* slot = tooltipWindows.free.RemoveHead();
  if (!slot) return nullptr;
  *slot = window;
  tooltipWindows.used.Add(slot);
  return slot;
}

bool ScreenDefinition::PrepareTimedEntries(uint32_t count) {
  // The track points into the array freed next, so it is emptied first.
  timedEntryTrack.Reset(1.0f, kTimedEntryTrackNodes, 0);
  timedEntries.reset();
  timedEntryCount = 0;
  if (count == 0) return true;
  timedEntries.reset(new (std::nothrow) TimedEntry[count]);
  if (!timedEntries) return false;
  timedEntryCount = count;
  return true;
}

// Goes in array order, so of two entries with the same time the earlier one in the array is filed.
// Those left out stay in timedEntries, but FindTimedEntry cannot reach them.
void ScreenDefinition::EnterTimedEntries() {
  for (uint32_t i = 0; i < timedEntryCount; ++i)
    if (!std::isnan(timedEntries[i].time)) timedEntryTrack.Insert(&timedEntries[i], timedEntries[i].time);
}

void ScreenDefinition::CopyFrom(const ScreenDefinition& source) {
  // Without this test Clear would empty the source as well.
  if (&source == this) return;
  // Also sets definitionIndex to -1, and the source's index is not taken over: a copy belongs to
  // no archive entry.
  Clear();
  textTableId = source.textTableId;
  timelineLength = source.timelineLength;
  for (uint32_t b = 0; b < kWidgetBlockCount; ++b) {
    // Takes the source's capacity, not its used count, so free slots are carried over too. A block
    // that cannot be allocated stays empty while the others are still copied.
    if (!PrepareBlock(b, source.blocks[b].capacity)) continue;
    for (auto* n = source.blocks[b].used.Head(); n; n = n->next) AddDescriptor(b, *n->value);
  }
  if (PrepareTooltipWindows(source.tooltipWindows.capacity))
    for (auto* n = source.tooltipWindows.used.Head(); n; n = n->next) AddTooltipWindow(*n->value);
  source.controlGroups.CopyTo(controlGroups);
  source.hitRegions.CopyTo(hitRegions);
  if (PrepareTimedEntries(source.timedEntryCount)) {
    for (uint32_t i = 0; i < timedEntryCount; ++i) timedEntries[i] = source.timedEntries[i];
    // The track is built anew because the source's track points at the source's own entries.
    EnterTimedEntries();
  }
}

TimedEntry* ScreenDefinition::FirstTimedEntry() {
  const Z_KeyTrack::Node* first = timedEntryTrack.First();
  // Looking the first node's time up again with Find places the cursor from which Next goes on.
  return first ? static_cast<TimedEntry*>(timedEntryTrack.Find(first->time)) : nullptr;
}

// Searches by time, not by file order: if a key occurs at times 10 and 4, the entry at 4 is
// returned. All searches share the one cursor, so a caller stepping with Next must not search in
// between.
TimedEntry* ScreenDefinition::FindTimedEntry(uint32_t key) {
  for (TimedEntry* e = FirstTimedEntry(); e; e = static_cast<TimedEntry*>(timedEntryTrack.Next()))
    if (e->key == key) return e;
  return nullptr;
}

uint32_t ScreenDefinition::CountWidgetDescriptors() const {
  uint32_t n = 0;
  // Capacity counts free slots too, so the sum stays the same after Clear and drops to 0 only once
  // the blocks are released.
  for (const ScreenDescriptorBlock<UIWidgetDescriptor>& b : blocks) n += b.capacity;
  return n;
}

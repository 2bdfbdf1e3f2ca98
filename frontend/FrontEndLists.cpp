/*
 * Fills the front end's text lists with display modes, music themes and playlists, and finds
 * levels through the rows of a list. Each row that is added carries a number beside its text, a
 * mode position or a theme index, and the level lookups read that number as a position in
 * LevelList. Playlists make a round trip: stored theme bytes become names in the list, and reading
 * the list back searches for each name to recover its index. Theme data, texts and unlock state
 * come through static hooks that start out null, so the helpers test them before use.
 */
#include "frontend/FrontEndLists.h"

#include <cstdio>
#include <limits>

#include "foundation/Fatal.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LevelList.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "ui/UITextList.h"

// Without this hook no theme counts as present, so the theme list stays empty and a name lookup
// gives -1.
bool (*FrontEndLists::themeInfo)(int32_t, ThemeInfo&) = nullptr;
Z_String (*FrontEndLists::themeText)(int32_t) = nullptr;
void (*FrontEndLists::unlockFlags)(bool&, bool&) = nullptr;
Z_String (*FrontEndLists::gameTypeName)(int32_t) = nullptr;

namespace {

// Every walk over the display modes takes its bound from here: a negative count becomes 0 and a
// larger one is cut to kMaxDisplayModes.
int32_t ModeCount() {
  const int count = Z_Rasterizer::GetDisplayModeCount();
  return count < 0 ? 0 : count > FrontEndLists::kMaxDisplayModes ? FrontEndLists::kMaxDisplayModes : count;
}

// The output is cleared first, so a refused index leaves no data from an earlier call. The range
// is tested before the hook runs, so the hook is never asked about an index outside
// 0..kThemeCount-1.
bool Theme(int32_t theme, FrontEndLists::ThemeInfo& out) {
  out = {};
  // A record the database lacks is no theme.
  return theme >= 0 && theme < FrontEndLists::kThemeCount && FrontEndLists::themeInfo &&
         FrontEndLists::themeInfo(theme, out) && out.present;
}

// Requirement 0 is open to everyone, 1 and 2 each need their own flag, and any other value stays
// locked. With no hook both flags remain false, so only requirement 0 passes.
bool Unlocked(int32_t requirement) {
  if (requirement == 0) return true;
  bool first = false, second = false;
  if (FrontEndLists::unlockFlags) FrontEndLists::unlockFlags(first, second);
  return requirement == 1 ? first : requirement == 2 ? second : false;
}

// Side 2 plays the first list, side 1 the second.
int32_t PlaylistOfSide(int32_t side) { return side == 1 ? 1 : 0; }

}  // namespace

// ---- display modes ----

void FrontEndLists::DisplayModeAt(int32_t position, int32_t& modeIndex, uint32_t& format) {
  // A position out of range gives this pair, 800 x 600 at 16 bits. Both numbers are ones that
  // DisplayModeSize and ColorDepthOfFormat accept, so callers can pass the result on without a
  // fatal error.
  modeIndex = 3;
  format = 23;
  if (position < 0 || position >= ModeCount()) return;
  Z_DisplayMode mode;
  mode.modeIndex = 3;
  mode.backBufferFormat = 23;
  Z_Rasterizer::GetDisplayMode(position, mode);
  modeIndex = mode.modeIndex;
  format = mode.backBufferFormat;
}

// The row's value is the position i, not the mode index, so it can go straight back to
// DisplayModeAt. Mode index 4 with format 22 reads "1024 x 768, 32bpp".
void FrontEndLists::FillDisplayModeList(UITextList& list) {
  list.Clear();
  const int32_t count = ModeCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t modeIndex = 0, width = 0, height = 0;
    uint32_t format = 0;
    DisplayModeAt(i, modeIndex, format);
    DisplayModeSize(modeIndex, width, height);
    char text[64];
    std::snprintf(text, sizeof text, "%d%s%d%s%d%s", width, " x ", height, ", ", ColorDepthOfFormat(format), "bpp");
    list.AddItem(Z_String(text), i);
  }
}

// Returns a position for DisplayModeAt, and 0 when there are no modes.
int32_t FrontEndLists::FindNearestDisplayMode(int32_t width, int32_t height, int32_t depth) {
  // Sizes are 16-bit: squared differences are taken in 64 bits so they
  // cannot wrap.
  uint64_t bestSize = std::numeric_limits<uint64_t>::max(), bestDepth = std::numeric_limits<uint64_t>::max();
  int32_t result = 0;
  const int32_t count = ModeCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t modeIndex = 0, w = 0, h = 0;
    uint32_t format = 0;
    DisplayModeAt(i, modeIndex, format);
    DisplayModeSize(modeIndex, w, h);
    const int32_t d = ColorDepthOfFormat(format);
    const int64_t dw = int64_t(width) - w, dh = int64_t(height) - h, dd = int64_t(depth) - d;
    const uint64_t size = uint64_t(dw * dw) + uint64_t(dh * dh), depthDistance = uint64_t(dd * dd);
    // A mode replaces the best one only when neither its size nor its depth is further off; equal
    // distances go to the later mode. Asked for 1024 x 768 at 32 bits, a 1024 x 768 mode at 16
    // bits scores 0 and 256. A following 800 x 600 mode at 32 bits scores 78400 and 0, and is
    // passed over because its size is worse.
    if (size <= bestSize && depthDistance <= bestDepth) {
      bestSize = size;
      bestDepth = depthDistance;
      result = i;
    }
  }
  return result;
}

void FrontEndLists::DisplayModeSize(int32_t mode, int32_t& width, int32_t& height) {
  static constexpr int32_t kSizes[8][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                           {1280, 960},  {1280, 1024}, {1600, 900},  {1600, 1200}};
  // The table starts at mode 2, hence the subtraction below; a mode outside 2..9 would index past
  // it.
  if (mode < 2 || mode > 9) FatalError(Z_String("Invalid resolution detected!"));
  width = kSizes[mode - 2][0];
  height = kSizes[mode - 2][1];
}

int32_t FrontEndLists::ColorDepthOfFormat(uint32_t format) {
  if (format == 22) return 32;
  if (format == 23) return 16;
  // No return follows, so this relies on FatalError not coming back.
  FatalError(Z_String("Invalid color depth detected!"));
}

// ---- music themes and playlists ----

Z_String FrontEndLists::MusicThemeName(int32_t theme) {
  ThemeInfo info;
  if (!Theme(theme, info) || !themeText) return Z_String();
  return themeText(info.nameTextId);
}

void FrontEndLists::FillMusicThemeList(UITextList& list, int32_t side) {
  list.Clear();
  for (int32_t theme = 0; theme < kThemeCount; ++theme) {
    ThemeInfo info;
    // The row's value is the theme index, which stays right although skipped themes make row
    // numbers and indices differ.
    if (!Theme(theme, info) || info.side != side || !Unlocked(info.unlock)) continue;
    list.AddItem(MusicThemeName(theme), theme);
  }
}

void FrontEndLists::FillPlaylistList(const ProfileMusicPlaylists& block, UITextList& list, int32_t side) {
  list.Clear();
  if (side != 1 && side != 2) return;
  const int32_t which = PlaylistOfSide(side);
  uint32_t count = block.counts[which];
  // The stored count is cut to the array's capacity, so an oversized one cannot read past the
  // themes.
  if (count > ProfileMusicPlaylists::kCapacity) count = ProfileMusicPlaylists::kCapacity;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t theme = block.themes[which][i];
    // A stored byte that is no theme still gets a row, with an empty text, so rows keep the
    // playlist's order and length.
    list.AddItem(MusicThemeName(theme), theme);
  }
}

void FrontEndLists::ReadPlaylistList(ProfileMusicPlaylists& block, const UITextList& list, int32_t side) {
  const int32_t which = PlaylistOfSide(side);
  uint32_t count = list.ItemCount();
  // The block holds kCapacity themes a side: the rows past it are not kept.
  if (count > ProfileMusicPlaylists::kCapacity) count = ProfileMusicPlaylists::kCapacity;
  block.counts[which] = count;
  for (uint32_t i = 0; i < count; ++i) {
    Z_String text;
    list.GetItemText(i, text);
    // The index is recovered from the row's text, not its value. A name no theme has gives -1,
    // which the mask stores as 255.
    block.themes[which][i] = uint8_t(MusicThemeIndexByName(text) & 0xFF);
  }
}

// The first match wins, so of two themes with the same name the lower index is returned. The names
// come from the same hook that filled the lists, so the texts must not change between filling and
// reading.
int32_t FrontEndLists::MusicThemeIndexByName(const Z_String& text) {
  for (int32_t theme = 0; theme < kThemeCount; ++theme) {
    ThemeInfo info;
    if (Theme(theme, info) && MusicThemeName(theme).Compare(text, true) == 0) return theme;
  }
  return -1;
}

// ---- levels and lists ----

Z_String FrontEndLists::FormatGameTypeNames(const LevelInfo* level) {
  Z_String out;
  if (!level) return out;
  bool first = true;
  // Types appear in index order with a comma before all but the first; a level with none set gives
  // an empty text.
  for (int32_t type = 0; type < LevelInfo::kGameTypeCount; ++type) {
    if (!level->gameTypes[type]) continue;
    if (!first) out.AppendNarrow(", ");
    first = false;
    out.Append(gameTypeName ? gameTypeName(type) : GameOptionTexts::GameTypeText(type));
  }
  return out;
}

void FrontEndLists::ShowLevelPreviewOf(const LevelInfo* level, UIImage* image) {
  LevelList::ShowPreview(image, level ? LevelList::IndexOf(level) : -1);
}

const LevelInfo* FrontEndLists::LevelAt(int32_t position) {
  if (position < 0 || position >= LevelList::Count()) return nullptr;
  return LevelList::At(position);
}

namespace {
// Null covers both a missing row and a value outside the level list, so the searches below must
// test the result before reading it.
const LevelInfo* RowLevel(const UITextList& list, uint32_t row) {
  const UITextListItem* item = list.ItemAt(row);
  return item ? FrontEndLists::LevelAt(item->value) : nullptr;
}
}  // namespace

int32_t FrontEndLists::ListIndexOfData(const UITextList& list, const LevelInfo* level) {
  // Without this test a null level would match the first row that has no level.
  if (!level) return -1;
  for (uint32_t i = 0; i < list.ItemCount(); ++i)
    if (RowLevel(list, i) == level) return int32_t(i);
  return -1;
}

const LevelInfo* FrontEndLists::ListItemWithKey(const UITextList& list, uint32_t key) {
  for (uint32_t i = 0; i < list.ItemCount(); ++i)
    if (const LevelInfo* level = RowLevel(list, i); level && level->maxPlayers == key) return level;
  return nullptr;
}

// An exact player count wins wherever it stands; otherwise the first larger one in row order is
// taken, not the closest. With rows of 8, 4 and 6 players, key 4 gives the second row and key 5
// gives the first.
const LevelInfo* FrontEndLists::ListItemWithKeyAtLeast(const UITextList& list, uint32_t key) {
  if (const LevelInfo* exact = ListItemWithKey(list, key)) return exact;
  for (uint32_t i = 0; i < list.ItemCount(); ++i)
    if (const LevelInfo* level = RowLevel(list, i); level && level->maxPlayers >= key) return level;
  return nullptr;
}

// The comparison is strict, so among equal player counts the earliest row stays. A list without
// levels gives null.
const LevelInfo* FrontEndLists::ListItemWithLargestKey(const UITextList& list) {
  const LevelInfo* best = nullptr;
  for (uint32_t i = 0; i < list.ItemCount(); ++i)
    if (const LevelInfo* level = RowLevel(list, i); level && (!best || level->maxPlayers > best->maxPlayers))
      best = level;
  return best;
}

float FrontEndLists::ScrollPositionForRow(int32_t row, int32_t rowCount, float visibleHeight, float rowHeight) {
  // Without a row height, or with every row in view, there is nothing to scroll.
  if (!(rowHeight > 0.0f)) return 0.0f;
  // The number of rows that do not fit in the view. With 20 rows of height 10 in a view of 100 it
  // is 10, so row 5 gives 0.5 and row 15 gives 1.5, cut to 1.
  const float beyond = float(rowCount) - visibleHeight / rowHeight;
  if (!(beyond > 0.0f)) return 0.0f;
  const float position = float(row) / beyond;
  return position < 0.0f ? 0.0f : position > 1.0f ? 1.0f : position;
}

void FrontEndLists::ScrollListToRow(UITextList& list, int32_t row) {
  // The position goes in through the list's own scroll bar handler, as a fraction of 0..1 rather
  // than a row number.
  const float position = ScrollPositionForRow(row, int32_t(list.RowCount()), list.ViewHeight(), list.rowHeight);
  list.OnScrollBarAction(&list.verticalBar, 2, position);
}

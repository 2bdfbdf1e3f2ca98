#pragma once
#include <cstdint>

#include "foundation/Z_String.h"

class UIImage;
class UITextList;
struct LevelInfo;
struct ProfileMusicPlaylists;

// Small operations the option, music and set-up screens share to fill and
// read their list controls. They hold no state of their own: display modes
// come from the renderer's mode list, music themes from the installed theme
// records, levels from the level list (a level list's row carries the level's
// position as its value).
class FrontEndLists {
 public:
  // ---- display modes ----
  // The renderer keeps at most this many modes.
  static constexpr int32_t kMaxDisplayModes = 32;
  // One entry per renderer mode, in order: "1024 x 768, 32bpp".
  static void FillDisplayModeList(UITextList& list);
  // The position of the mode nearest in size, then in colour depth (a later
  // mode as near in both wins); 0 for an empty list.
  static int32_t FindNearestDisplayMode(int32_t width, int32_t height, int32_t depth);
  // The size of a display-mode index 2..9; any other index is fatal.
  static void DisplayModeSize(int32_t mode, int32_t& width, int32_t& height);
  // 32 for format 22, 16 for 23; any other format is fatal.
  static int32_t ColorDepthOfFormat(uint32_t format);
  // The renderer's mode at a position: {3, 23} outside the list.
  static void DisplayModeAt(int32_t position, int32_t& modeIndex, uint32_t& format);

  // ---- music themes and battle playlists ----
  static constexpr int32_t kThemeCount = 83;
  struct ThemeInfo {
    bool present = false;
    int32_t side = 0;         // 1 or 2
    int32_t nameTextId = -1;  // interface text
    int32_t unlock = 0;       // 0 none; 1 and 2 name the profile's unlock flags
  };
  // The theme records and their names, which the shell installs; without the
  // first no theme is present, without the second every name is empty.
  static bool (*themeInfo)(int32_t theme, ThemeInfo& out);
  static Z_String (*themeText)(int32_t textId);
  // The current profile's two unlock flags (both off when missing).
  static void (*unlockFlags)(bool& first, bool& second);

  static Z_String MusicThemeName(int32_t theme);
  static void FillMusicThemeList(UITextList& list, int32_t side);
  static void FillPlaylistList(const ProfileMusicPlaylists& block, UITextList& list, int32_t side);
  // At most the playlist's capacity of rows is stored; a name no theme has
  // is stored as 255.
  static void ReadPlaylistList(ProfileMusicPlaylists& block, const UITextList& list, int32_t side);
  static int32_t MusicThemeIndexByName(const Z_String& text);

  // ---- levels and lists ----
  // The names of the game types the level supports, joined with ", ": the
  // network screens' game-type words unless other names are installed.
  static Z_String (*gameTypeName)(int32_t type);
  static Z_String FormatGameTypeNames(const LevelInfo* level);
  static void ShowLevelPreviewOf(const LevelInfo* level, UIImage* image);
  // Null outside the level list.
  static const LevelInfo* LevelAt(int32_t position);
  static int32_t ListIndexOfData(const UITextList& list, const LevelInfo* level);
  static const LevelInfo* ListItemWithKey(const UITextList& list, uint32_t key);
  static const LevelInfo* ListItemWithKeyAtLeast(const UITextList& list, uint32_t key);
  static const LevelInfo* ListItemWithLargestKey(const UITextList& list);
  // Scrolls the row to the top of the view; a list that shows every row (or
  // has no row height) goes to position 0.
  static void ScrollListToRow(UITextList& list, int32_t row);
  // The scroll position ScrollListToRow gives, clamped to 0..1.
  static float ScrollPositionForRow(int32_t row, int32_t rowCount, float visibleHeight, float rowHeight);
};

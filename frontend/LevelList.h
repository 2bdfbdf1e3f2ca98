#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_String.h"

class UIImage;
class UITextList;
class Z_Archive;
class Z_File;
class Z_Random;

// One playable level of the list.
struct LevelInfo {
  static constexpr int32_t kGameTypeCount = 5;
  uint32_t maxPlayers = 0;  // 2..8
  Z_String displayName;
  uint32_t preview = 0;  // 128 x 128 texture, 0 when it could not be made
  uint32_t checksum = 0;
  uint32_t fileSize = 0;
  bool checksumKnown = false;
  uint8_t gameTypes[kGameTypeCount] = {};  // set for each game type the level supports
};

// What the list takes from a map's header; the game installs the reader.
struct LevelHeader {
  static constexpr uint32_t kPreviewSide = 128;
  Z_String name;
  int32_t nameTextId = -1;  // -1 none
  uint32_t maxPlayers = 0;
  uint16_t gameTypeBits = 0;  // bit t: game type t
  std::vector<uint16_t> preview;  // 128 x 128 pixels of 5-6-5 colour, row by row
};

// The catalogue of maps for skirmish and network games: every ".ksv" file of
// the "Levels" folder and the level table's maps (by file name, listed once,
// disk first), each kept only when its header reads and names 2..8 players.
// Built by the first query, freed when the front end leaves for a battle.
// Positions are 32-bit indices into the list; every position is checked.
class LevelList {
 public:
  static constexpr const char* kMenuSceneName = "MenuScene.ksv";
  static constexpr int32_t kLongestPath = 259;
  static constexpr uint32_t kLevelTableRows = 54;
  static constexpr uint32_t kMapTextTable = 19;
  static constexpr uint64_t kHeaderBytes = 64 << 10;
  static constexpr uint32_t kChecksumBlock = 64 << 10;

  // Scans the folder and the level table again (any earlier list is freed).
  static void Build();
  // Releases every preview and record; the next query builds again.
  static void Free();
  // Free and Build, only when the list is built.
  static void Rebuild();
  static bool IsBuilt();
  static int32_t Count();

  // The list's own cursor, and a cursor the caller keeps (-1 before the start).
  static const LevelInfo* First();
  static const LevelInfo* Next();
  static const LevelInfo* FirstNode(int32_t& cursor);
  static const LevelInfo* NextNode(int32_t& cursor);
  static const LevelInfo* At(int32_t index);

  static int32_t IndexOf(const LevelInfo* level);
  // Letter case ignored; -1 when absent.
  static int32_t IndexOfPath(const Z_String& path);
  static int32_t IndexOfName(const Z_String& name);
  // The file name of the level of that display name; the first level's when
  // none has it ("" for an empty list).
  static Z_String PathForName(const Z_String& name);
  // "" for a position outside the list.
  static Z_String NameAt(int32_t index);
  static Z_String NameForPath(const Z_String& path);
  static Z_String PathAt(int32_t index);
  // path with every occurrence of the levels folder ("<base>Levels\", exact case) removed.
  static Z_String RelativePath(const Z_String& path);
  // Puts the level's preview on the image (no level or no preview: none).
  static void ShowPreview(UIImage* image, int32_t index);
  // A random level for the player count (-1 any) that supports the game type,
  // drawn on the list's own generator; a higher count when none has it;
  // -1 when no level fits (nothing is drawn then).
  static int32_t RandomLevelIndex(int32_t count, int32_t gameType);
  static Z_Random& LocalRandom();
  // The level with its checksum and size (the CRC-32 of the whole file, read
  // in blocks once and cached); null outside the list, for a file that cannot
  // be read or one of 4 GiB or more.
  static const LevelInfo* GetChecksum(int32_t index);

  // Fills a level list control with the levels of the game type: "<players> -
  // <name>", fewest players first, then by text (exact case); each line's item
  // data is the level's position.
  static void FillControl(UITextList& control, int32_t gameType);
  // Selects, after a refill, the previous level when listed, else the first
  // with its player count, else the first with more, else the one with the
  // most players, and scrolls it into view. The line selected, -1 for none.
  static int32_t SelectAfterRefill(UITextList& control, int32_t previous);
  // The line whose item data is the level position, -1 when absent.
  static int32_t LineOfLevel(const UITextList& control, int32_t level);

  // Opens a level by bare file name: "Levels", "Levels\Multiplayer", then the
  // level archive. Names with a folder, a drive, "." or "..", and names over
  // 259 characters, are refused.
  static bool OpenLevelFile(const Z_String& name, Z_File& file);

  // Installed by the game: the header reader and the mounted level archive.
  static bool (*headerReader)(const uint8_t* data, uint64_t size, LevelHeader& out);
  static Z_Archive* levelArchive;
  // The program's trace (the list when built and when freed).
  static void (*trace)(const char* what, const char* text);
};

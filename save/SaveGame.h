#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Z_ByteReader;
class Z_ByteWriter;
class Z_String;

// The saved-game file: a running single-player battle kept whole on disk.
//
// The file is the engine file header ("ZRVK", "KSTV", the header version), the
// save version, the profile's GUID, the version table (SaveGameHeader), six
// capacity values, the game-record block (the game setup and the game mode)
// and the subsystem blocks of SaveGameBlocks. Every block and every group of
// the version table ends with a marker: a u64 holding the file position at
// which the marker itself is written, so a loader that reads a byte too few or
// too many is caught at the end of its block.
//
// Save writes the whole file at once on the main thread. Load checks the file
// and reads its first part on the main thread, keeps the file in memory and
// starts the reload; the battle loader then reads each block at the step where
// its subsystem is ready (ReadSavedBlock) and ends with EndSavedGameLoad, or
// CloseSavedGame when the load fails.
class SaveGame {
 public:
  static constexpr uint32_t kMagic = 0x4B56525Au;  // "ZRVK"
  static constexpr uint32_t kTag = 0x5654534Bu;    // "KSTV"
  static constexpr float kFileHeaderVersion = 1.010011f;
  static constexpr uint32_t kSaveVersion = 8;
  static constexpr uint32_t kFirstVersionWithGuid = 6;
  static constexpr uint32_t kGuidBytes = 16;
  static constexpr uint32_t kProfileMismatchText = 500;
  static constexpr uint32_t kQuickSaveNameText = 5999;

  // The sizes of tables several blocks store in full without a count: the
  // player slots, an unused value, the rings of a corruption epicentre, the
  // timers of a battle-gear instance, the per-player cinematic arrays, the
  // vector pairs of a visual object.
  static constexpr uint32_t kCapacityCount = 6;
  static constexpr uint32_t kCapacities[kCapacityCount] = {10, 85, 64, 3, 9, 20};
  static constexpr uint32_t kPlayerSlotCapacity = 0;

  // What the saved game needs of the shell, installed at start-up.
  struct Services {
    // The game-record block's body: the game setup's record, then the game mode word.
    bool (*writeGameRecord)(Z_ByteWriter& out) = nullptr;
    // Reads that body into the shell's scratch copy; the running game is untouched.
    bool (*readGameRecord)(Z_ByteReader& in) = nullptr;
    // The scratch copy becomes the game setup and the game mode.
    void (*commitGameRecord)() = nullptr;
    // Switches the application to its reload state.
    void (*startReload)() = nullptr;
    // Shows an interface text in the in-game message box when one exists.
    void (*showMessage)(uint32_t textId) = nullptr;
    // Sets the game clock's resume flag at the end of a load.
    void (*resumeClock)() = nullptr;
  };
  static void SetServices(const Services& services);

  // Writes the running battle to path (no extension is added) with the given
  // file-header version; the file appears whole or not at all, and a file that
  // stood at the path stays as it was when anything fails. False while saving
  // is not allowed.
  static bool Save(const Z_String& path, float fileHeaderVersion);
  // Reads the file's first part and starts the reload; true means the load has
  // begun. On failure nothing of the running battle or the game setup changes.
  static bool Load(const Z_String& path);
  // Load's checks over a file already read whole: the first part, then every
  // block and the continuity record parsed into scratch, all before the
  // running battle is let go. A failure changes nothing of the running game,
  // prints "vorns: saved game <path>: block <n>, offset <o>: <check>" and keeps
  // that line for LastLoadFailure. path only names the file in that line.
  static bool LoadImage(std::vector<uint8_t>&& image, const std::string& path = "(in memory)");
  // Why the last load failed (the line printed, without "vorns: "); empty
  // when it did not fail.
  static const std::string& LastLoadFailure();

  // Items 1 to 7 of the file into out, with the current table.
  static bool WriteSaveBody(Z_ByteWriter& out);
  static void WriteSaveMarker(Z_ByteWriter& out);
  static bool CheckSaveMarker(Z_ByteReader& in);
  // Reads 16 bytes and compares them with the current profile's GUID.
  static bool CheckSaveProfile(Z_ByteReader& in);
  static bool ReadSaveCapacities(Z_ByteReader& in, uint32_t out[kCapacityCount]);

  // The battle loader's saved-game point for a block: restores it from the
  // parsed scratch when it is the next block of the file. restored is false
  // when no entry is registered for it, and the caller then builds that
  // subsystem fresh. False on any failure.
  static bool ReadSavedBlock(uint32_t block, bool& restored);
  // The last step of a load: the continuity record restored, the file closed,
  // the clock's resume flag set. False (the load failed, the file closed) when
  // the continuity record does not fit the built battle.
  static bool EndSavedGameLoad();
  // Ends a load: the loading flag cleared, the file image and the version table
  // released, the capacity values back to their written constants.
  static void CloseSavedGame();

  // The reload aid: the next load keeps the bytes it read until
  // CompareLoadedBlocks has written every parsed block and the continuity
  // record again and named, per block, whether the bytes are the same.
  static void KeepLoadedBytes();
  static bool HoldsLoadedBytes();
  // Calls line with "block <n> same" or "block <n> differs at offset <o>"
  // (and the same for the continuity record), then lets the bytes go.
  static void CompareLoadedBlocks(void (*line)(const char* text));

  // "Saves\<profile>\<name>" under the base folder; false (out emptied) when
  // the current profile's name or name is not a bare file name.
  static bool BuildSaveGamePath(const Z_String& name, Z_String& out);

  // The saved-game load in progress: the battle loader restores from the file.
  static bool IsLoading();
  // Saving and loading are refused while this is clear (cinematics clear it).
  static void EnableSaveLoad(bool allowed);
  static bool SaveLoadAllowed();

  // A capacity value: the file's while a load runs, else the written constant.
  static uint32_t Capacity(uint32_t index);
  // The save version of the file loaded last (kSaveVersion while saving).
  static uint32_t SaveVersion();
  static float FileHeaderVersion();
};

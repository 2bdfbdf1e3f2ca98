#pragma once
#include <cstdint>
#include <string>

#include "foundation/Z_Random.h"
#include "render/Z_RenderContext.h"

struct GameParametersRecord;

// The values start-up takes and keeps for the run.
struct StartUpState {
  static Z_Random applicationRandom;
  // The same pointer as GameParameters::current.
  static const GameParametersRecord*& gameParameters;
  static int32_t onlineValues[4];  // ProductID, PatchVersion, DistributionID, GameID
  static char language[32];
  static uint8_t languageFlags[2];
  static uint8_t lowQualityMovies;
  static uint8_t userSkip;
};

// The 23 archives in their mount order; Cloths alone may be missing.
struct ArchiveMountInfo {
  const char* path;
  bool required;
  uint32_t cacheEntries;  // of the index cache built on it, 0 for none
};
extern const ArchiveMountInfo kArchiveMounts[23];

// The 28 engine pool sizes every manager reads when it creates its pool.
struct EngineCapacities {
  uint32_t swapChains, lights, textures, indexBuffers, vertexDeclarations, materials, materialIndexCache,
      vertexBuffers, cloths, clothPoolA, clothPoolB, clothPoolC, clothPoolD, clothPoolE, effectInstances,
      effectDefinitions, effectBatches, effectBatchVertices, effectBatchIndices, effectPoolF, effectPoolG,
      effectPoolH, effectPoolI, effectCountJ, effectCountK, effectCountL, effectCountM, movies;
};
extern EngineCapacities gEngineCapacities;

bool MountArchives();
void UnmountArchives();
// The archive handle of a mount (1-based index), 0 when it is not open.
uint32_t ArchiveHandle(int mount);
// The block of seven archives several steps receive: Models, Skeletons,
// Meshes, Weights, Textures, Effects, Materials.
Z_RenderContext::Archives ArchiveSet();
// Before a battle load's worker starts, on the rendering thread (the cloth
// system's draw queue and the cached meshes own device objects, which only
// that thread may make or free): the cloth system rebuilt, the model-archive
// list holding the Models archive alone, and the battle render contexts'
// caches emptied of what no model holds.
void PrepareRenderingForBattleLoad();
void SetEngineCapacities();
bool BuildSideRecordLists();
void ResetSideRecordLists();

// "Vorns.ini" in the base folder (host path).
std::string IniFilePath();
// The start-up sequence: true when everything came up.
bool RunStartUp(void* window);
// The grouped steps: each Init fails at its first failing step.
bool InitInterfaceAndWorldPools();
void ShutdownInterfaceAndWorldPools();
bool InitGameObjectManagers();
void ShutdownGameObjectManagers();
bool InitPathing();
bool ShutdownPathing();
bool OpenSessionAtStartUp();

// The online values, the language and its flags, "AllowMaturity" and
// "UseLowQuality" from the INI file (host path).
void ReadStartUpIniValues(const std::string& iniPath);
// The shutdown sequence; tolerates a start-up that stopped at any step.
void RunShutDown();
// Takes a loaded battle down (the world's contents are not loaded yet, so only
// the session's turn clock and the players are reset).
void UnloadBattle();
// Runs the fatal hooks, shows the message and ends the program with exit code 1.
[[noreturn]] void ShowFatalMessageAndExit(const char16_t* text);
// Reads the back buffer and writes it as an uncompressed 32-bit TGA file.
bool WriteScreenshotFile(const char* hostPath);

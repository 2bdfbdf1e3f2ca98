#pragma once
#include <cstdint>

struct ConnectionRecord;

// Which metaregions reach which once walkable surfaces and roadblocks are
// counted. The links are pooled records (250); each (index, layer) pair has a
// direct-link bit matrix and its closure, so the reachability test of the
// region search is one or two bit tests. Matrices are N x N with N category
// 0's metaregion count, set at battle load. Simulation state.
class DynamicConnectivity {
 public:
  static constexpr uint32_t kRecordCount = 250;

  // The record pool (every record free), and the calls by which connection
  // sets register and refresh their links; true.
  static bool Init();
  // Sizes every matrix to n x n, all clear (battle load, after the region maps).
  static void SizeMatrices(uint32_t metaregionCount);
  // Every record back to the free list, every matrix clear (battle unload).
  static bool LevelReset();
  // Records and matrices gone; false when not initialised.
  static bool Shutdown();
  static bool IsInitialised();

  // A link from one metaregion to another. Null (nothing added) when a record
  // with all six values exists, when either id lies outside the matrices,
  // when index or layer is not 0 or 1, or when every record is in use. The
  // closure is not updated here.
  static const ConnectionRecord* AddLink(int32_t index, int32_t from, int32_t to, int32_t type, int32_t key,
                                         int32_t layer);
  // Frees every record of a type and key; a direct bit stays while another
  // record still supplies its pair. Every closure is then rebuilt.
  static void RemoveLinks(int32_t type, int32_t key);
  static void UpdateClosure(int32_t index, int32_t layer);
  static void ClearClosure(int32_t index, int32_t layer);

  // The links an open roadblock makes between its metaregion and those of
  // its members' neighbours, both ways and for both layers; every closure is
  // then rebuilt. Nothing for a closed or unknown roadblock.
  static void AddRoadblockLinks(int32_t roadblockId);
  // A roadblock opened or closed: its links follow.
  static void OnRoadblockChanged(int32_t roadblockId);
  // The links a connection set of walkable surfaces makes: for each layer
  // (movement class) one per ordered pair of its pieces that the set joins
  // and whose metaregions differ; then that layer's closure of index 0.
  static void AddSurfaceLinks(int32_t setId);
  // A set switched on or off: its links follow.
  static void OnSurfaceChanged(int32_t setId);

  // Metaregion a reaches b for an index and layer: the same id, a direct
  // link, or the closure. An id outside the matrices reaches only itself.
  static bool AreConnected(int32_t index, int32_t layer, uint32_t a, uint32_t b);
  static bool HasDirectLink(int32_t index, int32_t layer, uint32_t from, uint32_t to);
  static bool ClosureHas(int32_t index, int32_t layer, uint32_t from, uint32_t to);

  static uint32_t MetaregionCount();
  static uint32_t UsedCount();
  // The used records in the order they were added; null past the end.
  static const ConnectionRecord* UsedRecord(uint32_t i);
};

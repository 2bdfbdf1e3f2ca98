#pragma once
#include <cstdint>
#include <vector>

class ConnectionSet;
class WalkableSurfaceSet;

// The pools of connection sets (100, ids 1..100) and connection pieces (100)
// and the sets in use, kept in ascending id order. A set that does not fit
// the pools (or the region items its pieces need) is not made: its surface
// stays walkable and joins nothing.
class ConnectionSetManager {
 public:
  static constexpr uint32_t kMaxSets = 100;
  static constexpr uint32_t kMaxPieces = 100;
  // What the metaregion connectivity table learns of sets (installed by its
  // owner; nothing until then).
  using ConnectivityHook = void (*)(ConnectionSet& set);

  static void Init();
  static void Free();
  // Every set, id and piece back to its free list, the free ids in order.
  static void Reset();
  static bool IsInitialised();

  // Takes a set and an id, one piece per surface piece of the owner, the
  // tables, attaches the pieces to their regions and registers the set;
  // the owner remembers its id. Null when a pool cannot take it.
  static ConnectionSet* CreateSet(WalkableSurfaceSet& owner, int32_t category, int32_t value);
  // The set in use with that id; null for none.
  static ConnectionSet* FindNodeByKey(uint32_t id);
  static const std::vector<ConnectionSet*>& UsedSets();
  static uint32_t FreePieceCount();

  static void SetConnectivityHooks(ConnectivityHook registerSet, ConnectivityHook refreshSet);
  // Called by ConnectionSet::SetEnabled.
  static void RefreshConnectivity(ConnectionSet& set);

 private:
  static void ComputeTables(ConnectionSet& set);
};

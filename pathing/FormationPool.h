#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"

class Formation;

// The 500 formation records, made once and handed out from a free list.
// A record keeps its id (1..500) for the whole run; a level reset returns
// every record, so the lowest ids come first again.
class FormationPool {
 public:
  using Node = Z_List<Formation>::Node;
  static constexpr uint32_t kCount = 500;

  FormationPool();
  ~FormationPool();
  FormationPool(const FormationPool&) = delete;
  FormationPool& operator=(const FormationPool&) = delete;

  bool Init();
  void Reset();
  // The node of the head of the free list, now first in the used list;
  // null when every formation is in use.
  Node* Allocate();
  // The same for the free formation with that id (restoring a saved game).
  Node* AllocateWithId(int32_t id);
  Node* FindNodeById(int32_t id) const;
  // Nothing for null; else the formation is reset and freed.
  void Release(Node* node);
  // The free records' ids, the next to be handed out first, and that order
  // put back (false, nothing changed, unless the ids are exactly the free
  // records').
  uint32_t FreeIds(uint32_t* out, uint32_t capacity) const;
  bool OrderFree(const uint32_t* ids, uint32_t count);
  uint32_t FreeCount() const { return freeFormations.Count(); }
  uint32_t UsedCount() const { return usedFormations.Count(); }

  uint32_t initialised = 0;
  Z_List<Formation> freeFormations;
  Z_List<Formation> usedFormations;

 private:
  Node* Take(Formation* formation);
  std::unique_ptr<Formation[]> records_;
};

/*
 * Keeps the formation records in one array and moves pointers to them between a free and a used
 * list. Init must run before records can be handed out. Take sets a record's node field and
 * Release clears it, which is how OrderFree tells used records from free ones.
 */
#include "pathing/FormationPool.h"

#include "pathing/Formation.h"

namespace {
int CompareIds(const Formation* a, const Formation* b) { return a->id < b->id ? -1 : (a->id > b->id ? 1 : 0); }
}  // namespace

FormationPool::FormationPool() = default;
FormationPool::~FormationPool() {
  freeFormations.FreeAll();
  usedFormations.FreeAll();
}

bool FormationPool::Init() {
  records_ = std::make_unique<Formation[]>(kCount);
  freeFormations.Init(kCount, kCount);
  usedFormations.Init(kCount, kCount);
  freeFormations.SetCompare(CompareIds);
  for (uint32_t i = 0; i < kCount; ++i) {
    // Id k sits at index k - 1, so id 1 is records_[0]; OrderFree indexes by this rule.
    records_[i].id = static_cast<int32_t>(i + 1);
    records_[i].Reset();
    freeFormations.Add(&records_[i]);
  }
  initialised = 1;
  return true;
}

void FormationPool::Reset() {
  while (Node* n = usedFormations.Head()) Release(n);
  // Release pushes to the front, which leaves the list in reverse order of release until it is
  // sorted by id.
  freeFormations.Sort(true);
}

FormationPool::Node* FormationPool::Take(Formation* formation) {
  freeFormations.RemoveValue(formation);
  Node* n = usedFormations.PushFront(formation);
  if (!n) {
    // Without a used node the record goes back, or it would be in neither list.
    freeFormations.PushFront(formation);
    return nullptr;
  }
  formation->node = n;
  return n;
}

FormationPool::Node* FormationPool::Allocate() {
  Formation* f = freeFormations.Head() ? freeFormations.Head()->value : nullptr;
  return f ? Take(f) : nullptr;
}

FormationPool::Node* FormationPool::AllocateWithId(int32_t id) {
  for (auto* n = freeFormations.Head(); n; n = n->next)
    if (n->value->id == id) return Take(n->value);
  return nullptr;
}

FormationPool::Node* FormationPool::FindNodeById(int32_t id) const {
  for (auto* n = usedFormations.Head(); n; n = n->next)
    if (n->value->id == id) return n;
  return nullptr;
}

uint32_t FormationPool::FreeIds(uint32_t* out, uint32_t capacity) const {
  uint32_t n = 0;
  for (auto* f = freeFormations.Head(); f && n < capacity; f = f->next) out[n++] = uint32_t(f->value->id);
  return n;
}

bool FormationPool::OrderFree(const uint32_t* ids, uint32_t count) {
  if (!records_ || count != freeFormations.Count()) return false;
  // Equal count, ids in range, no repeats and no record in use together prove an exact match: with
  // 2, 5 and 9 free, the ids 2, 5, 5 fail at the second 5.
  bool seen[kCount] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] < 1 || ids[i] > kCount || seen[ids[i] - 1] || records_[ids[i] - 1].node) return false;
    seen[ids[i] - 1] = true;
  }
  freeFormations.RemoveAll();
  for (uint32_t i = 0; i < count; ++i) freeFormations.Add(&records_[ids[i] - 1]);
  return true;
}

void FormationPool::Release(Node* node) {
  if (!node || !usedFormations.ContainsNode(node)) return;
  // Read before Remove, after which the node may be gone.
  Formation* f = node->value;
  f->Reset();
  usedFormations.Remove(node);
  f->node = nullptr;
  freeFormations.PushFront(f);
}

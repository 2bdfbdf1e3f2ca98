/*
 * Shares loaded projectile types by counting their uses. Acquire takes a blank type from the pool
 * and loads it, and the last Release resets it and puts it back. A slot's number is both its
 * archive entry and the index of its type, which is how Release gets from a type to its slot.
 */
#include "effects/ProjectileTypeTable.h"

#include <new>

#include "effects/ProjectileType.h"

namespace {

struct Slot {
  uint32_t uses = 0;
  ProjectileType* type = nullptr;
};

struct Table {
  Z_Archive* archive = nullptr;
  std::vector<Slot> slots;
  std::vector<std::unique_ptr<ProjectileType[]>> blocks;
  std::vector<ProjectileType*> free;
  uint32_t handedOut = 0;
};

Table& T() {
  static Table table;
  return table;
}

ProjectileType* TakeType() {
  Table& t = T();
  if (t.free.empty()) {
    std::unique_ptr<ProjectileType[]> block(new (std::nothrow) ProjectileType[ProjectileTypeTable::kPoolBlock]);
    if (!block) return nullptr;
    // Pushed from last to first, so that the block is handed out from element 0 upwards. Moving
    // the unique_ptr afterwards does not move the array, so these pointers stay valid.
    for (uint32_t i = ProjectileTypeTable::kPoolBlock; i-- > 0;) t.free.push_back(&block[i]);
    t.blocks.push_back(std::move(block));
  }
  ProjectileType* type = t.free.back();
  t.free.pop_back();
  ++t.handedOut;
  return type;
}

void GiveBack(ProjectileType* type) {
  type->Reset();
  T().free.push_back(type);
  --T().handedOut;
}

}  // namespace

void ProjectileTypeTable::Init(uint32_t count, Z_Archive* archive) {
  // Must run first: it clears the archive and the slots set below.
  Shutdown();
  T().archive = archive;
  T().slots.assign(count, Slot{});
}

// Types still in use are reset and pooled too, so pointers from Acquire must not be used after
// this. The blocks stay allocated and serve the next table.
void ProjectileTypeTable::Shutdown() {
  Table& t = T();
  for (Slot& s : t.slots)
    if (s.type) GiveBack(s.type);
  t.slots.clear();
  t.slots.shrink_to_fit();
  t.archive = nullptr;
}

bool ProjectileTypeTable::IsReady() { return !T().slots.empty(); }

uint32_t ProjectileTypeTable::Count() { return uint32_t(T().slots.size()); }

ProjectileType* ProjectileTypeTable::Acquire(int32_t index) {
  Table& t = T();
  if (t.slots.empty() || index < 0 || uint32_t(index) >= t.slots.size()) return nullptr;
  Slot& slot = t.slots[size_t(index)];
  if (slot.type) {
    ++slot.uses;
    return slot.type;
  }
  if (!t.archive) return nullptr;
  ProjectileType* type = TakeType();
  if (!type) return nullptr;
  // A failed load leaves the slot empty, so a later Acquire tries the file again.
  if (!type->LoadFromArchive(index, t.archive)) {
    GiveBack(type);
    return nullptr;
  }
  slot.type = type;
  slot.uses = 1;
  return type;
}

void ProjectileTypeTable::Release(ProjectileType* type) {
  Table& t = T();
  if (!type || type->index < 0 || uint32_t(type->index) >= t.slots.size()) return;
  Slot& slot = t.slots[size_t(type->index)];
  // A type that is not the one in its slot is ignored, which keeps the count right.
  if (slot.type != type) return;
  // After two Acquires the count is 2: the first Release makes it 1, the second frees the slot.
  if (slot.uses > 1) {
    --slot.uses;
    return;
  }
  slot.uses = 0;
  slot.type = nullptr;
  GiveBack(type);
}

uint32_t ProjectileTypeTable::UseCount(int32_t index) {
  const Table& t = T();
  return index >= 0 && uint32_t(index) < t.slots.size() ? t.slots[size_t(index)].uses : 0;
}

ProjectileType* ProjectileTypeTable::Get(int32_t index) {
  const Table& t = T();
  return index >= 0 && uint32_t(index) < t.slots.size() ? t.slots[size_t(index)].type : nullptr;
}

uint32_t ProjectileTypeTable::TypesInUse() { return T().handedOut; }

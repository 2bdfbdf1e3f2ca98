/*
 * Hands out a fixed pool of entries through three lists of pointers: an entry is either free or
 * running, and a running one may also be shown. Allocate moves an entry from free to running, Show
 * names it for drawing, Update advances the running ones and ends those that are done, and Draw
 * builds the shown ones as fans in one shared vertex buffer. The running and shown flags mirror
 * the lists, so flag and list have to change together. Init has to run before entries can be
 * handed out.
 */
#include "ui/ClockWipeManager.h"

#include <new>

#include "foundation/TimeUtil.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "ui/ScreenVertex.h"

namespace {

constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kAddressClamp = 3;
// A handle has 24 bits left above the 8-bit key, so generations are cut to that width; a wider one
// would never match in Get.
constexpr uint32_t kGenerationMask = 0xFFFFFFu;

ClockWipeManager::ClearGearReferenceFn gClearGear = nullptr;

int CompareKeys(const ClockWipe* a, const ClockWipe* b) { return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0); }

}  // namespace

void ClockWipeManager::SetGearReferenceClearer(ClearGearReferenceFn fn) { gClearGear = fn; }

// Reached from ClockWipe::Reset, so an ending entry also unlinks its gear. Until a clearer is
// installed the call does nothing.
void ClockWipeManager::ClearGearReference(int32_t gearId) {
  if (gClearGear && gearId != -1) gClearGear(gearId);
}

ClockWipeManager& ClockWipeManager::Global() {
  static ClockWipeManager manager;
  return manager;
}

ClockWipeManager::~ClockWipeManager() { Release(); }

// The flag is set last, so a failed step leaves it false, and the next Init starts over through
// Shutdown.
bool ClockWipeManager::Init() {
  Shutdown();
  pool_ = new (std::nothrow) ClockWipe[kPoolSize];
  if (!pool_) return false;
  for (Z_List<ClockWipe>* list : {&free_, &running_, &shown_}) {
    list->Init(kPoolSize, kPoolSize);
    list->SetCompare(&CompareKeys);
  }
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    pool_[i].key = int32_t(i);
    if (!free_.Add(&pool_[i])) return false;
  }
  lastTime = 0;
  vertexBuffer_ = Z_VertexBufferManager::CreateStatic(kVertexCapacity, kVertexFormat, sizeof(ScreenVertex), true);
  if (!vertexBuffer_) return false;
  material_ = Z_MaterialManager::CreateMaterial();
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!m) return false;
  m->samplers[0].addressU = kAddressClamp;
  m->samplers[0].addressV = kAddressClamp;
  initialized_ = true;
  return true;
}

void ClockWipeManager::Release() {
  if (pool_) {
    // The entries give back their textures and gear links.
    for (uint32_t i = 0; i < kPoolSize; ++i) pool_[i].Reset();
    // ClockWipe has no destructor that releases its texture, so the resets have to come before the
    // delete.
    delete[] pool_;
    pool_ = nullptr;
  }
  shown_.FreeAll();
  running_.FreeAll();
  free_.FreeAll();
}

void ClockWipeManager::Shutdown() {
  Release();
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  // Zeroed handles leave a second Shutdown nothing to delete.
  vertexBuffer_ = material_ = 0;
  lastTime = 0;
  initialized_ = false;
}

// FreeEntry takes the head off the running list, which is what ends the loop.
void ClockWipeManager::ClearAll() {
  while (running_.Head()) FreeEntry(*running_.Head()->value);
  shown_.Clear();
  // Entries come back in the order they ended; sorting makes Allocate start from the lowest key
  // again.
  free_.Sort(true);
}

ClockWipeHandle ClockWipeManager::HandleOf(const ClockWipe& e) const {
  // Key 5 with generation 3 gives 3 * 256 + 5 = 773; Get splits it back into 773 & 0xFF = 5 and
  // 773 >> 8 = 3.
  return (e.generation << 8) | uint32_t(e.key & 0xFF);
}

uint32_t ClockWipeManager::FreeOrder(uint32_t* out, uint32_t capacity) const {
  uint32_t n = 0;
  for (auto* node = free_.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value->key);
  return n;
}

bool ClockWipeManager::OrderFree(const uint32_t* keys, const uint32_t* generations, uint32_t count) {
  // Once the count matches the free list, distinct keys that are not running can only be the free
  // entries. All are checked before the first one moves.
  if (!pool_ || count != free_.Count()) return false;
  bool seen[kPoolSize] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (keys[i] >= kPoolSize || seen[keys[i]] || pool_[keys[i]].running) return false;
    seen[keys[i]] = true;
  }
  // Each to the tail in turn leaves the list in the given order.
  for (uint32_t i = 0; i < count; ++i) {
    ClockWipe& e = pool_[keys[i]];
    free_.RemoveValue(&e);
    free_.Add(&e);
    // AllocateByKey adds 1 before the handle is made, so 4 stored here gives a next handle with
    // generation 5.
    e.generation = generations[i] & kGenerationMask;
  }
  return true;
}

ClockWipeHandle ClockWipeManager::Allocate() {
  if (!free_.Head()) return 0;
  ClockWipe* e = free_.Head()->value;
  // Reset keeps the key and generation, so the entry can still be found by key and its handles go
  // on counting.
  e->Reset();
  return AllocateByKey(e->key) ? HandleOf(*e) : 0;
}

ClockWipe* ClockWipeManager::AllocateByKey(int32_t key) {
  ClockWipe* e = Entry(key);
  if (!e || e->running) return nullptr;
  auto* node = free_.FindNode(e);
  // Added to the running list before it leaves the free one, so a failed Add leaves the entry
  // free.
  if (!node || !running_.Add(e)) return nullptr;
  free_.Remove(node);
  e->running = true;
  e->generation = (e->generation + 1) & kGenerationMask;
  // Generation 0 is skipped, because with key 0 it would make handle 0, which means none. After
  // 0xFFFFFF an entry goes on with 1.
  if (!e->generation) e->generation = 1;
  return e;
}

ClockWipe* ClockWipeManager::Get(ClockWipeHandle handle) {
  if (!handle) return nullptr;
  ClockWipe* e = Entry(int32_t(handle & 0xFF));
  // The running flag stops handles to an entry that has ended, the generation those to an entry
  // that was handed out again.
  if (!e || !e->running || e->generation != (handle >> 8)) return nullptr;
  return e;
}

bool ClockWipeManager::IsValid(ClockWipeHandle handle) const {
  return const_cast<ClockWipeManager*>(this)->Get(handle) != nullptr;
}

void ClockWipeManager::Unshow(ClockWipe& e) {
  if (!e.shown) return;
  shown_.RemoveValue(&e);
  e.shown = false;
}

// Unshown first, so Draw does not meet an ended entry. It joins the tail of the free list, so
// Allocate takes the entries already free before it.
void ClockWipeManager::FreeEntry(ClockWipe& e) {
  Unshow(e);
  e.Reset();
  running_.RemoveValue(&e);
  e.running = false;
  free_.Add(&e);
}

void ClockWipeManager::Free(ClockWipeHandle handle) {
  if (ClockWipe* e = Get(handle)) FreeEntry(*e);
}

bool ClockWipeManager::Show(ClockWipeHandle handle) {
  ClockWipe* e = Get(handle);
  if (!e || e->shown || !shown_.Add(e)) return false;
  e->shown = true;
  return true;
}

void ClockWipeManager::ClearShown() {
  // The flags are cleared while the list can still be walked; one left set would make Show refuse
  // that entry next frame.
  for (auto* n = shown_.Head(); n; n = n->next) n->value->shown = false;
  shown_.Clear();
}

void ClockWipeManager::Update(uint32_t now) {
  // A lastTime of 0 means no update yet, so the first call advances nothing.
  if (lastTime == 0) lastTime = now;
  const uint32_t elapsed = ElapsedTicks(now, lastTime);
  // The next node is taken before an entry is freed, so freeing neither skips
  // nor revisits one.
  for (auto* n = running_.Head(); n;) {
    auto* next = n->next;
    ClockWipe& e = *n->value;
    // Without a duration the step cannot be taken: the entry ends here.
    if (e.durationMs == 0) {
      FreeEntry(e);
    } else {
      // With a duration of 2000 ms and speed 1, 50 ms add 0.025.
      e.progress += e.speed * float(elapsed) / float(e.durationMs);
      // Written as a negation so a progress that is not a number also ends the entry.
      if (!(e.progress < 1.0f)) FreeEntry(e);
    }
    n = next;
  }
  lastTime = now;
}

void ClockWipeManager::Draw() {
  if (!shown_.Head()) return;
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!vb || !m) return;
  // A failed lock draws nothing this frame.
  auto* vertices = static_cast<ScreenVertex*>(vb->Lock(kLockDiscard, 0, kVertexCapacity));
  if (!vertices) return;
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  uint32_t n = 0;
  // Show admits each entry once, so at most 256 fans of ten vertices.
  for (auto* node = shown_.Head(); node && n + ClockWipe::kFanVertices <= kVertexCapacity; node = node->next) {
    ClockWipe& e = *node->value;
    // Entries take ten slots whatever their triangle count, so the third one starts at vertex 20.
    e.firstVertex = n;
    e.BuildFan(vertices + n, float(w), float(h));
    n += ClockWipe::kFanVertices;
  }
  vb->Unlock();
  const bool lighting = Z_Rasterizer::EnableLighting(false);
  m->SetAsCurrentMaterial();
  for (auto* node = shown_.Head(); node; node = node->next) {
    const ClockWipe& e = *node->value;
    // Only a texture that differs from the sampler's is set, so neighbours with the same picture
    // share it.
    if (m->samplers[0].texture != e.texture) {
      m->samplers[0].texture = e.texture;
      m->SetAsCurrentMaterialTextureOnly(0);
    }
    Z_Rasterizer::DrawTriangleFan(vertexBuffer_, e.firstVertex, e.triangleCount);
  }
  Z_Rasterizer::EnableLighting(lighting);
}

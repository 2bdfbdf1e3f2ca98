#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "ui/ClockWipe.h"

class Z_ByteReader;
class Z_ByteWriter;
using HZVERTEXBUFFER = uint32_t;
using HZMATERIAL = uint32_t;

// A handle to a running clock wipe: the entry's key in bits 0-7 and the
// generation it was handed out with above them; 0 is none. A handle kept
// after its entry ended names nothing, even when the entry runs again.
using ClockWipeHandle = uint32_t;

// The pool of 256 clock wipes: advanced with the game time each battle frame,
// drawn where the in-game interface names them, and saved with the battle.
// One global instance; main thread only.
class ClockWipeManager {
 public:
  static constexpr uint32_t kPoolSize = 256;
  static constexpr uint32_t kVertexCapacity = kPoolSize * ClockWipe::kFanVertices;
  static constexpr uint32_t kVertexFormat = 0x144;

  // What the interface cannot reach itself, installed by the battle-gear
  // owner: the gear instance with this id (if any) forgets its clock wipe.
  using ClearGearReferenceFn = void (*)(int32_t gearId);
  static void SetGearReferenceClearer(ClearGearReferenceFn fn);
  static void ClearGearReference(int32_t gearId);

  static ClockWipeManager& Global();

  ClockWipeManager() = default;
  ~ClockWipeManager();
  ClockWipeManager(const ClockWipeManager&) = delete;
  ClockWipeManager& operator=(const ClockWipeManager&) = delete;

  // Shutdown, then the 256 entries (key i, all free in key order), the vertex
  // buffer and the material. False when one cannot be made.
  bool Init();
  void Shutdown();
  // Every running entry freed; the free entries in key order again.
  void ClearAll();
  bool IsInitialized() const { return initialized_; }

  // The first free entry, reset and running; 0 when all run.
  ClockWipeHandle Allocate();
  // The free entry with this key, running and not reset (the saved-game
  // loader fills it); null for a key outside the pool or one already running.
  ClockWipe* AllocateByKey(int32_t key);
  // Resets the entry and returns it to the free list; a stale or null handle
  // is ignored.
  void Free(ClockWipeHandle handle);
  // Names the entry for this frame's Draw; false for a stale handle or an
  // entry already shown.
  bool Show(ClockWipeHandle handle);
  // The interface names its entries afresh every frame.
  void ClearShown();
  bool IsValid(ClockWipeHandle handle) const;
  // The running entry of a valid handle, else null.
  ClockWipe* Get(ClockWipeHandle handle);
  ClockWipeHandle HandleOf(const ClockWipe& entry) const;

  // Advances every running entry by the game time since the last update;
  // entries that reach progress 1 (or have no duration) end.
  void Update(uint32_t now);
  // One lock of the vertex buffer and one fan per shown entry. Blending and
  // depth states are the caller's.
  void Draw();

  // The battle's entries: a u32 count, then each running entry in running
  // order (its key and fields), then the time of the last update.
  void Save(Z_ByteWriter& out) const;
  // False, with the manager cleared, for a short or inconsistent block.
  bool Load(Z_ByteReader& in);
  // Reads a block written by Save without touching any manager: the count
  // within the pool and the bytes left, each key inside the pool, once, and
  // equal to the key among its fields, every float finite. Names the failed
  // check through fail when given.
  static bool Check(Z_ByteReader& in, void (*fail)(const char*) = nullptr);

  // The keys of the free entries in list order (Allocate takes the first);
  // answers how many it wrote.
  uint32_t FreeOrder(uint32_t* out, uint32_t capacity) const;
  // Puts the free entries in this order, each with the generation its next
  // handle builds on; false, nothing changed, unless the keys are the free
  // entries exactly.
  bool OrderFree(const uint32_t* keys, const uint32_t* generations, uint32_t count);

  uint32_t RunningCount() const { return running_.Count(); }
  uint32_t ShownCount() const { return shown_.Count(); }
  uint32_t FreeCount() const { return free_.Count(); }
  ClockWipe* Entry(int32_t key) { return pool_ && key >= 0 && uint32_t(key) < kPoolSize ? &pool_[key] : nullptr; }
  // The running entries in order (for tests and the interface).
  const Z_List<ClockWipe>& Running() const { return running_; }
  uint32_t lastTime = 0;

 private:
  void FreeEntry(ClockWipe& entry);
  void Unshow(ClockWipe& entry);
  void Release();

  bool initialized_ = false;
  ClockWipe* pool_ = nullptr;
  Z_List<ClockWipe> free_;
  Z_List<ClockWipe> running_;
  Z_List<ClockWipe> shown_;
  HZVERTEXBUFFER vertexBuffer_ = 0;
  HZMATERIAL material_ = 0;
};

#pragma once
// The pool of lights and the device's eight light slots. The manager owns its
// lights unless the game's light pool hands it lights of its own.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/Z_RasterizerPool.h"

class Z_Light;
using HZLIGHT = uint32_t;

class Z_LightManager : public Z_RasterizerPool {
 public:
  static Z_LightManager& Instance();

  static void Init(bool ownsObjects);
  static bool AddLight(Z_Light* light);
  static void Kill();
  // A passing light (an effect's flash) is the drawing's alone: saved games
  // do not keep it, and the pool's order counts it as put out already.
  static HZLIGHT CreateLight(uint32_t type, bool passing = false);
  static void DeleteLight(HZLIGHT light);
  static bool ActivateLight(HZLIGHT light);
  static void DeactivateLight(HZLIGHT light);
  static void DeactivateAllLights();
  static void UpdateLight(HZLIGHT light);
  static void DisableSlots();
  static void RestoreSlots();
  static Z_Light* GetLight(HZLIGHT light);
  // The device slot of an active light, -1 when none.
  static int GetSlot(HZLIGHT light);

  // How many lights the pool holds (handles 1..Count()).
  static uint32_t Count();
  // The lasting lights in use and the free ones, in list order (the next
  // light made takes the first free one), the passing lights after the free
  // ones in handle order; each answers how many it wrote.
  static uint32_t ActiveOrder(HZLIGHT* out, uint32_t capacity);
  static uint32_t FreeOrder(HZLIGHT* out, uint32_t capacity);
  // Puts the free list in the given order as far as it can: the given
  // handles that are free now lead, in that order; the other free ones
  // follow in their present order. A handle that is not free is passed over.
  static void OrderFree(const HZLIGHT* order, uint32_t count);
  // The free lights in handle order, as a fresh pool hands them out.
  static void SortFree();

  int PoolRank() const override { return kLights; }
  void InitPool(bool) override { Init(true); }
  void KillPool() override { Kill(); }
  void ReleaseDeviceResources() override { DisableSlots(); }
  void RecreateDeviceResources() override { RestoreSlots(); }

 private:
  struct Slot {
    uint32_t slot;
    HZLIGHT light;
  };
  Z_LightManager() = default;
  bool Send(const Slot& s, int setError, int enableError);

  bool owns_ = true;
  std::unique_ptr<Z_Light[]> owned_;
  std::vector<Z_Light*> lights_;  // handle - 1 -> light
  std::vector<HZLIGHT> free_, active_;
  std::vector<uint8_t> passing_;  // handle -> made passing
  std::vector<Slot> freeSlots_, activeSlots_;
};

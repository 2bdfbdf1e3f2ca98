/*
 * Hands out lights by handle and maps the ones switched on to the device's limited light slots. A
 * handle is the light's index in lights_ plus one, and CreateLight and DeleteLight move it between
 * free_ and active_. A created light reaches the device when ActivateLight gives it a slot, and
 * UpdateLight resends its record after a change. The light's active flag and activeSlots_ describe
 * the same fact and must change together. Init fills this shared state and Kill empties it.
 */
#include "render/Z_LightManager.h"

#include <algorithm>

#include "platform/GfxDevice.h"
#include "render/Z_Light.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"

using namespace platform;

namespace {
constexpr uint32_t kCapacity = 32;
}

Z_LightManager& Z_LightManager::Instance() {
  static Z_LightManager* manager = [] {
    auto* m = new Z_LightManager();
    Z_Rasterizer::RegisterPool(m);
    return m;
  }();
  return *manager;
}

void Z_LightManager::Init(bool ownsObjects) {
  Kill();
  Z_LightManager& m = Instance();
  m.owns_ = ownsObjects;
  if (ownsObjects) {
    // A configured capacity of zero falls back to 32.
    uint32_t capacity = Z_RasterizerServices::poolCapacities.lights ? Z_RasterizerServices::poolCapacities.lights
                                                                    : kCapacity;
    m.owned_ = std::make_unique<Z_Light[]>(capacity);
    for (uint32_t i = 0; i < capacity; ++i) {
      m.lights_.push_back(&m.owned_[i]);
      m.free_.push_back(i + 1);
    }
  }
  for (uint32_t i = 0; i < uint32_t(kGfxMaxLights); ++i) m.freeSlots_.push_back({i, 0});
}

bool Z_LightManager::AddLight(Z_Light* light) {
  Z_LightManager& m = Instance();
  if (m.owns_ || !light || m.lights_.size() >= kCapacity) return false;
  m.lights_.push_back(light);
  // The size after the push is the new handle, so the first light added gets 1.
  m.free_.push_back(HZLIGHT(m.lights_.size()));
  return true;
}

void Z_LightManager::Kill() {
  Z_LightManager& m = Instance();
  // This step and the resets below reach the lights through lights_, so both must come before it
  // is cleared and the owned array is freed.
  if (Z_Rasterizer::GetDevice()) DeactivateAllLights();
  m.freeSlots_.clear();
  m.activeSlots_.clear();
  for (HZLIGHT h : m.active_) m.lights_[h - 1]->Reset();
  m.active_.clear();
  m.free_.clear();
  m.passing_.clear();
  m.lights_.clear();
  m.owned_.reset();
  m.owns_ = true;
}

Z_Light* Z_LightManager::GetLight(HZLIGHT light) {
  Z_LightManager& m = Instance();
  if (light == 0 || light > m.lights_.size()) return nullptr;
  // A handle in the free list gives nullptr, so the calls built on GetLight ignore lights that
  // were not created or were deleted.
  return std::find(m.active_.begin(), m.active_.end(), light) != m.active_.end() ? m.lights_[light - 1] : nullptr;
}

HZLIGHT Z_LightManager::CreateLight(uint32_t type, bool passing) {
  Z_LightManager& m = Instance();
  if (m.free_.empty()) return 0;
  HZLIGHT h = m.free_.front();
  Z_Rasterizer::WaitForDeviceReset();
  // Asked before the lists change, so a light that refuses the type stays free.
  if (!m.lights_[h - 1]->SetType(type)) return 0;
  m.free_.erase(m.free_.begin());
  m.active_.push_back(h);
  // Indexed by the handle itself, not handle - 1, hence h + 1 entries: handle 5 needs 6.
  if (m.passing_.size() <= h) m.passing_.resize(h + 1, 0);
  m.passing_[h] = passing ? 1 : 0;
  return h;
}

void Z_LightManager::DeleteLight(HZLIGHT light) {
  Z_LightManager& m = Instance();
  Z_Light* l = GetLight(light);
  if (!l || !Z_Rasterizer::GetDevice()) return;
  // Must precede Reset, which clears the active flag and would make DeactivateLight return without
  // freeing the slot.
  DeactivateLight(light);
  l->Reset();
  m.active_.erase(std::find(m.active_.begin(), m.active_.end(), light));
  // Joins at the back, so the handle is reused after those already free.
  m.free_.push_back(light);
}

bool Z_LightManager::Send(const Slot& s, int setError, int enableError) {
  GfxDevice* device = Z_Rasterizer::GetDevice();
  GfxLight record;
  Instance().lights_[s.light - 1]->Convert(record);
  GfxResult r = device->SetLight(s.slot, record);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(setError, r);
    return false;
  }
  // UpdateLight passes 0 because its slot is already enabled; ActivateLight and RestoreSlots pass
  // a code and have the slot enabled.
  if (enableError) {
    r = device->LightEnable(s.slot, true);
    if (GfxFailed(r)) {
      Z_Rasterizer::ReportError(enableError, r);
      return false;
    }
  }
  return true;
}

bool Z_LightManager::ActivateLight(HZLIGHT light) {
  Z_LightManager& m = Instance();
  Z_Light* l = GetLight(light);
  if (!l || !Z_Rasterizer::GetDevice()) return false;
  if (l->active) {
    UpdateLight(light);
    return true;
  }
  if (m.freeSlots_.empty()) return false;
  Slot s{m.freeSlots_.front().slot, light};
  // The slot leaves the free list only after the device took the light, so a failure costs no
  // slot.
  if (!m.Send(s, 91, 92)) return false;
  l->active = 1;
  m.freeSlots_.erase(m.freeSlots_.begin());
  m.activeSlots_.push_back(s);
  return true;
}

void Z_LightManager::DeactivateLight(HZLIGHT light) {
  Z_LightManager& m = Instance();
  Z_Light* l = GetLight(light);
  GfxDevice* device = Z_Rasterizer::GetDevice();
  if (!l || !l->active || !device) return;
  auto it = std::find_if(m.activeSlots_.begin(), m.activeSlots_.end(), [&](const Slot& s) { return s.light == light; });
  if (it == m.activeSlots_.end()) return;
  GfxResult r = device->LightEnable(it->slot, false);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(93, r);
    return;
  }
  l->active = 0;
  m.freeSlots_.push_back({it->slot, 0});
  m.activeSlots_.erase(it);
}

void Z_LightManager::DeactivateAllLights() {
  Z_LightManager& m = Instance();
  GfxDevice* device = Z_Rasterizer::GetDevice();
  if (!device) return;
  while (!m.activeSlots_.empty()) {
    Slot s = m.activeSlots_.front();
    GfxResult r = device->LightEnable(s.slot, false);
    if (GfxFailed(r)) {
      Z_Rasterizer::ReportError(94, r);
      // The failed slot is still at the front, so going on would repeat the same call without end.
      return;
    }
    m.lights_[s.light - 1]->active = 0;
    m.activeSlots_.erase(m.activeSlots_.begin());
    m.freeSlots_.push_back({s.slot, 0});
  }
}

void Z_LightManager::UpdateLight(HZLIGHT light) {
  Z_LightManager& m = Instance();
  Z_Light* l = GetLight(light);
  if (!l || !l->active || !Z_Rasterizer::GetDevice()) return;
  auto it = std::find_if(m.activeSlots_.begin(), m.activeSlots_.end(), [&](const Slot& s) { return s.light == light; });
  if (it == m.activeSlots_.end()) return;
  Z_Rasterizer::WaitForDeviceReset();
  m.Send(*it, 95, 0);
}

// Turns the slots off on the device but keeps activeSlots_ and the active flags, so RestoreSlots
// can send the same lights to the same slots.
void Z_LightManager::DisableSlots() {
  GfxDevice* device = Z_Rasterizer::GetDevice();
  if (!device) return;
  for (const Slot& s : Instance().activeSlots_) {
    GfxResult r = device->LightEnable(s.slot, false);
    if (GfxFailed(r)) {
      Z_Rasterizer::ReportError(93, r);
      return;
    }
  }
}

void Z_LightManager::RestoreSlots() {
  Z_LightManager& m = Instance();
  if (!Z_Rasterizer::GetDevice()) return;
  for (const Slot& s : m.activeSlots_)
    if (!m.Send(s, 91, 92)) return;
}

int Z_LightManager::GetSlot(HZLIGHT light) {
  for (const Slot& s : Instance().activeSlots_)
    if (s.light == light) return int(s.slot);
  return -1;
}

uint32_t Z_LightManager::Count() { return uint32_t(Instance().lights_.size()); }

namespace {
bool Passing(const std::vector<uint8_t>& passing, HZLIGHT h) { return h < passing.size() && passing[h]; }
}  // namespace

uint32_t Z_LightManager::ActiveOrder(HZLIGHT* out, uint32_t capacity) {
  const Z_LightManager& m = Instance();
  uint32_t n = 0;
  for (HZLIGHT h : m.active_)
    if (n < capacity && !Passing(m.passing_, h)) out[n++] = h;
  return n;
}

// With free {3, 4} and active {2, 1}, where 2 is passing, this writes 3, 4, 2, while ActiveOrder
// writes 1.
uint32_t Z_LightManager::FreeOrder(HZLIGHT* out, uint32_t capacity) {
  const Z_LightManager& m = Instance();
  uint32_t n = 0;
  for (HZLIGHT h : m.free_)
    if (n < capacity) out[n++] = h;
  std::vector<HZLIGHT> passing;
  for (HZLIGHT h : m.active_)
    if (Passing(m.passing_, h)) passing.push_back(h);
  std::sort(passing.begin(), passing.end());
  for (HZLIGHT h : passing)
    if (n < capacity) out[n++] = h;
  return n;
}

void Z_LightManager::OrderFree(const HZLIGHT* order, uint32_t count) {
  Z_LightManager& m = Instance();
  std::vector<HZLIGHT> ordered;
  ordered.reserve(m.free_.size());
  // Marks the handles already taken. In a pool of four, free {1, 2, 3, 4} with order {3, 3, 9, 1}
  // becomes {3, 1, 2, 4}: the second 3 and the 9 are passed over.
  std::vector<uint8_t> placed(m.lights_.size() + 1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const HZLIGHT h = order[i];
    if (h == 0 || h > m.lights_.size() || placed[h]) continue;
    if (std::find(m.free_.begin(), m.free_.end(), h) == m.free_.end()) continue;
    placed[h] = 1;
    ordered.push_back(h);
  }
  for (HZLIGHT h : m.free_)
    if (!placed[h]) ordered.push_back(h);
  m.free_ = std::move(ordered);
}

void Z_LightManager::SortFree() {
  std::vector<HZLIGHT>& f = Instance().free_;
  std::sort(f.begin(), f.end());
}

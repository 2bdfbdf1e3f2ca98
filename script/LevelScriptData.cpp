#include "script/LevelScriptData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/ScriptWorldServices.h"

namespace {

// How many entries each kind's list makes room for at a time.
constexpr uint32_t kBlockSizes[LevelScriptData::kKindCount] = {8, 32, 20, 64, 32};

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

bool Finite(const LevelScriptObject& o) {
  return std::isfinite(o.position[0]) && std::isfinite(o.position[1]) && std::isfinite(o.position[2]);
}

// Which property fills which value of the entry, per kind: {key, second
// value (true) or first}, for values 0, 1 and 2; key -1 takes nothing.
struct Take {
  int32_t key;
  bool second;
};
constexpr Take kTakes[LevelScriptData::kKindCount][3] = {
    {{-1, false}, {-1, false}, {-1, false}},  // 1: start points
    {{0, false}, {1, false}, {2, true}},      // 2: pathing objects
    {{0, false}, {1, true}, {-1, false}},     // 3
    {{0, true}, {-1, false}, {-1, false}},    // 4: map waypoints
    {{0, true}, {1, true}, {-1, false}},      // 5: splash points
};

}  // namespace

LevelScriptData& LevelScriptData::Instance() {
  static LevelScriptData data;
  return data;
}

LevelScriptData::LevelScriptData() {
  for (uint32_t k = 0; k < kKindCount; ++k) lists_[k].reserve(kBlockSizes[k]);
}

void LevelScriptData::Fill(const std::vector<LevelScriptObject>& objects) {
  for (const LevelScriptObject& o : objects) {
    if (o.kind < 1 || o.kind > kKindCount) continue;
    if ((o.kind == kMapWaypoint || o.kind == kSplashPoint) && !Finite(o)) continue;
    Entry e;
    e.x = o.position[0];
    e.y = o.position[1];
    e.z = o.position[2];
    e.w = o.position[3];
    e.name = o.name;
    const uint32_t used = std::min<uint32_t>(o.propertyCount, 5);
    // A later property with the same key overwrites an earlier one.
    for (uint32_t p = 0; p < used; ++p)
      for (uint32_t v = 0; v < 3; ++v) {
        const Take& t = kTakes[o.kind - 1][v];
        if (t.key >= 0 && o.properties[p].key == uint32_t(t.key))
          e.values[v] = t.second ? o.properties[p].second : o.properties[p].first;
      }
    lists_[o.kind - 1].push_back(std::move(e));
  }
}

void LevelScriptData::Clear() {
  for (std::vector<Entry>& list : lists_) list.clear();
}

const LevelScriptData::Entry* LevelScriptData::EntryAt(uint32_t kind, uint32_t index) const {
  if (kind < 1 || kind > kKindCount || index >= lists_[kind - 1].size()) return nullptr;
  return &lists_[kind - 1][index];
}

uint32_t LevelScriptData::Count(uint32_t kind) const {
  return kind >= 1 && kind <= kKindCount ? uint32_t(lists_[kind - 1].size()) : 0;
}

void LevelScriptData::SplashEveryFrame() const {
  const ScriptWorldServices& s = ScriptWorldServices::Installed();
  if (!s.splashWater) return;
  for (const Entry& e : lists_[kSplashPoint - 1]) {
    const float radius = FloatOf(e.values[0]), strength = FloatOf(e.values[1]);
    if (std::isfinite(radius) && std::isfinite(strength)) s.splashWater(e.x, e.y, radius, strength);
  }
}

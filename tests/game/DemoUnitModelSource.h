#pragma once
// The demo unit model and its sub-models' files, served from memory to a
// render context of its own: what units' simulation models are built from
// when a test or a bench runs without the game's archives. Load reads the
// files kit::WriteModelDemo wrote into a folder; UnitEventHooks lets the
// models' events find their units.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/AnimationEventHooks.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Random.h"
#include "render/Z_RenderContext.h"
#include "scene/HandleLookups.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitModelDemo.h"
#include "units/Unit.h"

namespace demomodels {

// The model files, served from memory by entry and by name.
using MemorySource = modelfix::MemorySource;

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Models {
  Models() {
    renderRandom.Seed(1234);
    gameRandom.Seed(99);
    context.Init({0x212, 6100, 4}, {}, &renderRandom, &gameRandom, false);
    context.ModelDataCache().SetSource(&source);
    context.SkeletonCache().SetSource(&source);
    context.MeshCache().SetSource(&source);
    context.WeightsCache().SetSource(&source);
  }
  // The demo unit model by its entry, its sub-models (the load and the
  // pouch, the crest) by their paths, and each one's skeleton, meshes and
  // weights. False when a file is missing or empty.
  bool Load(const std::string& folder) {
    namespace fs = std::filesystem;
    source.entries[uint32_t(kit::kDemoUnitModel)] = ReadAll(fs::path(folder) / "Models/unit.zmd");
    bool ok = !source.entries[uint32_t(kit::kDemoUnitModel)].empty();
    for (const char* model : {"unit", "load", "crest"}) {
      if (std::string(model) != "unit") {
        std::vector<uint8_t>& bytes = source.paths[u"Models\\" + Widen(model) + u".zmd"];
        bytes = ReadAll(fs::path(folder) / "Models" / (std::string(model) + ".zmd"));
        ok = ok && !bytes.empty();
      }
      for (const char* kind : {"Skeletons", "Meshes", "Weights"}) {
        const char* ext = kind[0] == 'S' ? ".zsk" : kind[0] == 'M' ? ".zms" : ".zwt";
        std::vector<uint8_t>& bytes = source.paths[Widen(kind) + u"\\" + Widen(model) + Widen(ext)];
        bytes = ReadAll(fs::path(folder) / kind / (std::string(model) + ext));
        ok = ok && !bytes.empty();
      }
    }
    return ok;
  }
  MemorySource source;
  Z_Random renderRandom, gameRandom;
  Z_RenderContext context;
};

// What a unit's animation events ask of their owner: the unit's model and
// its place, looked up by handle.
inline AnimationEventHooks UnitEventHooks() {
  AnimationEventHooks hooks;
  hooks.modelOf = [](uint32_t h) -> Z_ModelInstance* {
    const Unit* u = GetUnitByHandle(h);
    return u ? u->GetModel() : nullptr;
  };
  hooks.objectTransform = [](uint32_t h, Z_Matrix& out) {
    const Unit* u = GetUnitByHandle(h);
    if (u) out = Z_Matrix(u->position, u->orientation);
    return u != nullptr;
  };
  return hooks;
}

}  // namespace demomodels

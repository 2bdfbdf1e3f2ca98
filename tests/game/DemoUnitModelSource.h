#pragma once
// The demo unit model and its sub-models' files, served from memory to a
// render context of its own: what units' simulation models are built from
// when a test or a bench runs without the game's archives. Load reads the
// files kit::WriteModelDemo wrote into a folder.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "foundation/Z_Random.h"
#include "render/Z_RenderContext.h"
#include "render/Z_ResourceSource.h"
#include "tools/kit/KitModelDemo.h"

namespace demomodels {

// The model files, served from memory by entry and by name.
class MemorySource : public Z_ResourceSource {
 public:
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override {
    auto it = paths.find(path);
    if (it == paths.end()) return false;
    out = it->second;
    return true;
  }
  bool ReadEntry(Z_Archive*, uint32_t n, std::vector<uint8_t>& out) override {
    auto it = entries.find(n);
    if (it == entries.end()) return false;
    out = it->second;
    return true;
  }
  std::map<std::u16string, std::vector<uint8_t>> paths;
  std::map<uint32_t, std::vector<uint8_t>> entries;
};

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

}  // namespace demomodels

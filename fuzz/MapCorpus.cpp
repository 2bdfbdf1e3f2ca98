// fuzz-map-corpus <folder>: writes the demo map in every map version into
// folder/map, seeds for the map reader's fuzz target, and the demo map on a
// small demo terrain with its pathing and camera grid (a real terrain block,
// so the sections after it are reached).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/MapSectionOrder.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitTerrain.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-map-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "map";
  std::filesystem::create_directories(dir);
  kit::MapDesc d = kit::DemoMap();
  // Small pictures keep the seeds short where the version allows no less.
  d.minimap.clear();
  for (kit::MapBoundaryDesc& b : d.boundaries) b.minimap.clear();
  // Pathing sections with records of both categories (a terrain-free map
  // carries no grids or region sets) and the closing value list.
  kit::PathingSectionDesc pathing;
  for (const char16_t* name : {u"PATHING_CATEGORY_WALKER", u"PATHING_CATEGORY_BUILDING"}) {
    kit::PathCategoryDesc c;
    c.name = name;
    c.hasBits = c.hasSecondBits = true;
    c.bits = c.secondBits = std::vector<uint8_t>(40, 1);
    pathing.categories.push_back(c);
  }
  pathing.hasValues = true;
  pathing.values = {1, 2};
  for (uint32_t v = mapfile::kFirstVersion; v <= mapfile::kLastVersion; ++v) {
    for (bool withPathing : {false, true}) {
      kit::MapDesc m = d;
      if (withPathing) m.pathingSection = kit::BuildPathingSection(pathing, v <= 115 ? 1 : 2);
      const std::vector<uint8_t> bytes = kit::BuildMap(m, v);
      const std::string name = "v" + std::to_string(v) + (withPathing ? "-pathing" : "") + ".ksv";
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  // 32 x 32 cells of the demo valley: a small packed vertex block, its grids,
  // sets, layers and surface types, then the pathing built over it.
  kit::MapDesc ground = d;
  const kit::TerrainDesc terrain = kit::DemoTerrain(32);
  ground.terrainBlock = kit::BuildTerrainBlock(terrain);
  ground.list8 = {{1, 0, 0, 0, 2, 0, 0, 0}};
  ground.pathingSection = kit::BuildDemoPathing(terrain);
  ground.cameraGrid.assign(uint64_t{terrain.VertsX() / 2 + 1} * (terrain.VertsY() / 2 + 1), 12.0f);
  const std::vector<uint8_t> bytes = kit::BuildMap(ground, mapfile::kLastVersion);
  std::ofstream(dir / "terrain.ksv", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return 0;
}

#pragma once
// The ground markers over a kit-made UV-animation archive and a fake battle:
// animations 79..86 each one still cell of a strip, so a vertex's u tells
// which animation made it (u of the first corner = (index - 79) / 8). Set A's
// animations lie on texture 0; set B's name texture 1, which exists only when
// asked for. Texture 0 is white, or (two-tone) 64 x 8 texels red in its upper
// half and blue in its lower half, so a drawn marker shows which way it is
// turned. Needs a rasterizer before Open.
#include <algorithm>
#include <memory>
#include <vector>

#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"
#include "ui/GroundMarkerRenderer.h"
#include "ui/GroundMarkerUnitSource.h"

class FakeMarkerBattle : public GroundMarkerUnitSource {
 public:
  // The units in runs of runLength (0: all in one run).
  void ForEachLiveUnit(Visit visit, void* context) override {
    const size_t step = runLength ? runLength : units.size();
    for (size_t i = 0; i < units.size(); i += step) visit(&units[i], uint32_t(std::min(step, units.size() - i)), context);
  }
  void GroundHeights(const GroundPoint* points, uint32_t count, float* heights) override {
    heightCalls.push_back(count);
    for (uint32_t i = 0; i < count; ++i)
      heights[i] = points[i].onWalkableSurface ? WalkableSurfaceHeight(points[i].walkableSurface)
                                               : TerrainHeight(points[i].x, points[i].y);
  }
  static float TerrainHeight(float x, float) { return 2.0f + 0.0f * x; }
  static float WalkableSurfaceHeight(uint32_t surface) { return 5.0f + float(surface); }
  int32_t LocalPlayer() override { return 0; }
  // Players 0 and 2 are allies; everyone else is an enemy of player 0.
  bool AreAllied(int32_t a, int32_t b) override { return a == b || (a % 2 == 0 && b % 2 == 0); }
  bool AreEnemies(int32_t a, int32_t b) override { return !AreAllied(a, b); }

  static Unit Selected(float x, float y, int32_t owner = 0) {
    Unit u;
    u.selectionIntensity = 1.0f;
    u.hasTypeRecord = true;
    u.markerKind = 1;
    u.owner = owner;
    u.x = x;
    u.y = y;
    u.markerRadius = 1.0f;
    return u;
  }
  std::vector<Unit> units;
  size_t runLength = 0;
  std::vector<uint32_t> heightCalls;  // the point count of each height call
};

class GroundMarkerArchives {
 public:
  void Open(bool setBTexture, bool twoTone = false) {
    kit::QvxWriter textures, uvas;
    const std::vector<uint8_t> white(8 * 8 * 4, 255);
    std::vector<uint8_t> tones;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 64; ++x) {
        if (y < 4) tones.insert(tones.end(), {0, 0, 255, 255});
        else tones.insert(tones.end(), {255, 0, 0, 255});
      }
    textures.Add(u"Textures", u"MarkerA.tga",
                 twoTone ? kit::BuildTga(64, 8, 32, tones) : kit::BuildTga(8, 8, 32, white), false);
    if (setBTexture) textures.Add(u"Textures", u"MarkerB.tga", kit::BuildTga(8, 8, 32, white), false);
    for (uint32_t i = 0; i < 79; ++i) uvas.AddAbsent();
    for (uint32_t i = 79; i <= 86; ++i) {
      kit::UVAnimationDesc cell;
      cell.texture = i % 2 == 0 ? 0 : 1;  // 80, 82, 84, 86 are set A's
      cell.originU = float(i - 79) / 8.0f;
      cell.frameWidth = 1.0f / 8.0f;
      uvas.Add(u"UVAs", u"Marker" + std::u16string(1, char16_t(u'0' + (i - 79))) + u".uva",
               kit::BuildUVAnimation(cell), false);
    }
    textures_ = std::make_unique<KitArchiveFile>(textures);
    uvas_ = std::make_unique<KitArchiveFile>(uvas);
    Z_TextureManager::SetIndexCache(4, textures_->Get());
    UVAnimationCache::Instance().Init(87, uvas_->Get());
  }
  void Close() {
    UVAnimationCache::Instance().Free();
    Z_TextureManager::ClearIndexCache();
    uvas_.reset();
    textures_.reset();
  }
  // Which animation a marker's first corner came from.
  static int32_t AnimationOf(float u) { return 79 + int32_t(u * 8.0f + 0.5f); }

 private:
  std::unique_ptr<KitArchiveFile> textures_, uvas_;
};

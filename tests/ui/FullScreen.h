/*
 * Builds a heavy but motionless interface screen and tears it down again. Open writes three small
 * archives to the temporary folder, opens them and points the process-wide caches at them, then
 * assembles the descriptors in memory, creates the screen from a copy and fills in the label
 * texts. Entries refer to each other by index: a picture names a UV animation, which names a
 * texture, so the order of adding matters. Close undoes this from the screen down to the files,
 * and must run while the rasterizer still exists.
 */
#pragma once
// A full interface screen for measuring and checking the frame's 2D drawing:
// 40 pictures (each on a layer of its own, alternating between two
// textures), 50 labels of 300 characters wrapped to a few lines and one
// label of 300 lines, about 12,000 quads in all, over kit-made archives (two
// textures, two UV animations, a font of solid glyphs). Needs a rasterizer
// (recording or GL) before Open; the screen is built from a copy of its
// definition.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "tests/ui/ScreenBuilder.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFont.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"
#include "ui/FontCache.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIScreen.h"

class FullScreen {
 public:
  // kLabels counts the short labels; the tall one is an extra at index kLabels, hence the loops
  // that run to i <= kLabels.
  static constexpr int kImages = 40, kLabels = 50, kWrappedLines = 300;

  bool Open() {
    kit::QvxWriter textures, uvas, fonts;
    const std::vector<uint8_t> white(4 * 4 * 4, 255), grey(4 * 4 * 4, 128);
    textures.Add(u"Textures", u"White.tga", kit::BuildTga(4, 4, 32, white), false);
    textures.Add(u"Textures", u"Grey.tga", kit::BuildTga(4, 4, 32, grey), false);
    for (uint32_t t = 0; t < 2; ++t) {
      kit::UVAnimationDesc still;
      // Animation t shows texture t, so the picture's imageIndex of 0 or 1 selects white or grey.
      still.texture = t;
      uvas.Add(u"UVAs", t ? u"Grey.uva" : u"White.uva", kit::BuildUVAnimation(still), false);
    }
    kit::FontDesc f;
    // One page of printable ASCII, so whatever the text height, the same glyphs are used.
    f.pages.push_back(kit::SolidGlyphPage(15, 32, 126, 8));
    fonts.Add(u"Fonts", u"Bench.fnt", kit::BuildFont(f), false);
    if (!Mount(textures, "textures", textures_) || !Mount(uvas, "uvas", uvas_) || !Mount(fonts, "fonts", fonts_))
      return false;
    Z_TextureManager::SetIndexCache(2, Z_Archive::FromHandle(textures_));
    UVAnimationCache::Instance().Init(2, Z_Archive::FromHandle(uvas_));
    FontCache::Instance().Init(FontCache::kIndexCount, Z_Archive::FromHandle(fonts_));
    FontCache::Instance().CreatePool();
    // There is no Init here because the definition comes from memory and not from an archive; the
    // pool alone is needed.
    ScreenDefinitionCache::Instance().CreatePool();

    ScreenBuilder b;
    b.timelineLength = 0;
    for (int i = 0; i < kImages; ++i) {
      auto& image = b.Add<UIImageDescriptor>(0, i, i, uint32_t(1000 - i));
      image.imageIndex = i % 2;
      // A grid of eight columns and five rows. The last picture, 39, is at x 0.84 and y 0.72 and
      // ends at 0.94 and 0.87, within the screen.
      const float x = float(i % 8) * 0.12f, y = float(i / 8) * 0.18f;
      ScreenBuilder::SetKeys(image, {ScreenBuilder::Key(0.0f, x, y, 0.1f, 0.15f)});
    }
    for (int i = 0; i <= kLabels; ++i) {
      // Ids start at 100 to stay clear of the pictures' 0 to 39, and the values 500 down to 450
      // stay clear of their 1000 down to 961.
      auto& label = b.Add<UILabelDescriptor>(2, 100 + i, 100 + i, uint32_t(500 - i));
      label.fontIndex = 0;
      label.textHeight = 0.015f;
      label.horizontalAlign = 0;
      label.wrap = 1;
      const float y = i == kLabels ? 0.0f : float(i) * 0.019f;
      // No background picture: the key's colour is clear.
      UITextColorKey k = ScreenBuilder::Key<UITextColorKey>(0.0f, i == kLabels ? 0.6f : 0.0f, y,
                                                            i == kLabels ? 0.4f : 0.5f, i == kLabels ? 1.0f : 0.1f,
                                                            0x00000000u);
      k.colors[0] = Z_Color(0xFFFFFFFFu);
      ScreenBuilder::SetKeys(label, {k});
    }
    ScreenDefinition def;
    b.Into(def);
    // The screen works on its own copy, so the builder and the definition may end with this
    // function.
    if (!screen.CreateFromDefinitionCopy(def)) return false;
    for (int i = 0; i <= kLabels; ++i) {
      // The cast relies on ids from 100 up having been added as label descriptors above.
      auto* label = static_cast<UILabel*>(screen.GetControlById(100 + i));
      if (!label) return false;
      label->SetText(i == kLabels ? WrappedText() : LineText(i));
    }
    return true;
  }

  void Close() {
    // The screen goes first because it uses what the caches hold; fonts go before the texture
    // index they draw on, and the archives close last.
    screen.Release();
    ScreenDefinitionCache::Instance().Clear();
    FontCache::Instance().Clear();
    FontCache::Instance().Shutdown();
    UVAnimationCache::Instance().Free();
    Z_TextureManager::ClearIndexCache();
    for (Z_Archive::Handle h : {textures_, uvas_, fonts_})
      if (h) Z_Archive::Close(h);
    textures_ = uvas_ = fonts_ = 0;
    std::error_code ec;
    for (const std::string& p : paths_) std::filesystem::remove(p, ec);
  }

  UIScreen screen;

 private:
  static Z_String LineText(int i) {
    // For label 7 the phrase has 33 characters: nine copies make 297, so a tenth is added and the
    // text is cut to 300.
    std::string s;
    while (s.size() < 300) s += "LABEL " + std::to_string(i) + " HOLDS SOME WORDS OF TEXT ";
    s.resize(300);
    Z_String z;
    z = s.c_str();
    return z;
  }
  // 300 lines of ten characters, each ended by the line-break marker.
  static Z_String WrappedText() {
    std::string s;
    for (int i = 0; i < kWrappedLines; ++i) {
      // Counting from 1000 keeps four digits up to 1299. "ROW 1000 OK" has 11 characters and is
      // cut to "ROW 1000 O".
      std::string line = "ROW " + std::to_string(1000 + i) + " OK";
      s += line.substr(0, 10) + "<br>";
    }
    Z_String z;
    z = s.c_str();
    return z;
  }
  bool Mount(const kit::QvxWriter& w, const char* name, Z_Archive::Handle& out) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vorns-full-screen-" + std::string(name) + ".qvx")).string();
    std::string error;
    if (!w.WriteFile(path, error)) return false;
    // Recorded before the archive is opened, so Close removes the file even if opening fails.
    paths_.push_back(path);
    Z_String z;
    z = path.c_str();
    out = Z_Archive::Open(z, true);
    return out != 0;
  }

  Z_Archive::Handle textures_ = 0, uvas_ = 0, fonts_ = 0;
  std::vector<std::string> paths_;
};

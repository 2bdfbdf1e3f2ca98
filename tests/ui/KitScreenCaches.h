#pragma once
// The interface's caches over kit-made archives, for tests that build screens
// the way the game does: a white texture and two UV animations over it, a
// font of solid block glyphs ('A'..'Z', 16 pixels), one text table and the
// screens given. Needs a rasterizer (recording or GL) before Open.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/Z_TextTable.h"
#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/ui/ScreenBuilder.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFont.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/TextTableWriter.h"
#include "ui/FontCache.h"
#include "ui/ScreenDefinitionCache.h"

class KitScreenCaches {
 public:
  // Entry 0 is a table of its own: id 0 carries no tooltips.
  static constexpr uint32_t kTextTable = 1;
  static constexpr uint32_t kTextSlots = 4;

  // Screens by archive entry, in the order given; the font's glyphs run
  // from 'A' to lastGlyph (beyond 'Z' for lower case and accented letters).
  void Open(const std::vector<const ScreenBuilder*>& screens, uint16_t lastGlyph = 'Z') {
    kit::QvxWriter textures, uvas, fonts, text, screenFiles;
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    textures.Add(u"Textures", u"White.tga", kit::BuildTga(4, 4, 32, white), false);
    kit::UVAnimationDesc still;
    uvas.Add(u"UVAs", u"Panel.uva", kit::BuildUVAnimation(still), false);
    uvas.Add(u"UVAs", u"Frame.uva", kit::BuildUVAnimation(still), false);
    kit::FontDesc f;
    f.pages.push_back(kit::SolidGlyphPage(16, 'A', lastGlyph, 10));
    fonts.Add(u"Fonts", u"Blocks.fnt", kit::BuildFont(f), false);
    text.Add(u"Text", u"Empty.txt", kit::BuildTextTable({}), false);
    text.Add(u"Text", u"Screens.txt",
             kit::BuildTextTable({{7, u"HELLO"}, {8, u"TIP ONE"}, {9, u"TIP TWO"}, {10, u"WORLD"}}), false);
    for (size_t i = 0; i < screens.size(); ++i) {
      ScreenDefinition def;
      screens[i]->Into(def);
      screenFiles.Add(u"Screens", u"Screen" + std::u16string(1, char16_t(u'A' + i)) + u".scr", kit::BuildScreen(def),
                      false);
    }
    textures_ = std::make_unique<KitArchiveFile>(textures);
    uvas_ = std::make_unique<KitArchiveFile>(uvas);
    fonts_ = std::make_unique<KitArchiveFile>(fonts);
    text_ = std::make_unique<KitArchiveFile>(text);
    screens_ = std::make_unique<KitArchiveFile>(screenFiles);
    Z_TextureManager::SetIndexCache(4, textures_->Get());
    UVAnimationCache::Instance().Init(4, uvas_->Get());
    FontCache::Instance().Init(FontCache::kIndexCount, fonts_->Get());
    FontCache::Instance().CreatePool();
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(kTextSlots, text_->Handle());
    ScreenDefinitionCache::Instance().Init(ScreenDefinitionCache::kIndexCount, screens_->Get());
    ScreenDefinitionCache::Instance().CreatePool();
  }
  void Close() {
    ScreenDefinitionCache::Instance().Clear();
    ScreenDefinitionCache::Instance().Shutdown();
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    FontCache::Instance().Clear();
    FontCache::Instance().Shutdown();
    UVAnimationCache::Instance().Free();
    Z_TextureManager::ClearIndexCache();
    screens_.reset();
    text_.reset();
    fonts_.reset();
    uvas_.reset();
    textures_.reset();
  }

  // The uses the screens hold, for comparing before and after.
  struct Uses {
    uint32_t panel, frame, font, text, screen;
    bool operator==(const Uses& o) const {
      return panel == o.panel && frame == o.frame && font == o.font && text == o.text && screen == o.screen;
    }
  };
  static Uses Count() {
    return {UVAnimationCache::Instance().GetUseCount(0), UVAnimationCache::Instance().GetUseCount(1),
            FontCache::Instance().UseCount(0), Z_TextTable::UseCount(kTextTable),
            ScreenDefinitionCache::Instance().UseCount(0)};
  }

 private:
  std::unique_ptr<KitArchiveFile> textures_, uvas_, fonts_, text_, screens_;
};

inline std::ostream& operator<<(std::ostream& o, const KitScreenCaches::Uses& u) {
  return o << "{uva " << u.panel << ", " << u.frame << "; font " << u.font << "; text " << u.text << "; screen "
           << u.screen << "}";
}

#pragma once
// The demo content's interface archives (textures, UV animations, fonts, the
// menu text table and the Screens archive with its gallery) handed to the
// interface's caches, for tests and benches that show the gallery on any
// device already initialised.

#include <memory>
#include <string>

#include "foundation/Z_TextTable.h"
#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFontRaster.h"
#include "tools/kit/KitFrontEndTexts.h"
#include "tools/kit/KitKeyConfigScreen.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/TextTableWriter.h"
#include "ui/FontCache.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UIManager.h"

class DemoGalleryCaches {
 public:
  // False (with the reason) when an archive cannot be made.
  bool Open(std::string& error) {
    kit::QvxWriter textures, uvas, fonts, text, screens;
    kit::AddDemoTextures(textures);
    kit::AddDemoUVAnimations(uvas);
    if (!kit::AddDemoFonts(fonts, error)) return false;
    while (text.Count() < kit::kDemoMenuTextTable) text.AddAbsent();
    text.Add(u"", u"Menu.txt", kit::BuildDemoMenuTexts(), true);
    std::vector<kit::TextTableEntry> mainMenu;
    for (auto& [id, words] : kit::DemoMainMenuTexts()) mainMenu.push_back({id, words});
    text.Add(u"", u"MainMenu.txt", kit::BuildTextTable(mainMenu), true);
    text.Add(u"", u"Network.txt", kit::BuildTextTable(kit::DemoNetworkTexts()), true);
    // The key names and the keys page's own table.
    while (text.Count() < kit::kDemoKeyNameTextTable) text.AddAbsent();
    text.Add(u"", u"KeyNames.txt", kit::BuildTextTable(kit::DemoKeyNameTexts()), true);
    while (text.Count() < kit::kDemoKeyConfigTextTable) text.AddAbsent();
    text.Add(u"", u"KeyConfig.txt", kit::BuildTextTable(kit::DemoKeyConfigTexts()), true);
    kit::AddDemoScreens(screens);
    textures_ = std::make_unique<KitArchiveFile>(textures);
    uvas_ = std::make_unique<KitArchiveFile>(uvas);
    fonts_ = std::make_unique<KitArchiveFile>(fonts);
    text_ = std::make_unique<KitArchiveFile>(text);
    screens_ = std::make_unique<KitArchiveFile>(screens);
    Z_TextureManager::SetIndexCache(uint32_t(textures.Count()), textures_->Get());
    UVAnimationCache::Instance().Init(uint32_t(uvas.Count()), uvas_->Get());
    FontCache::Instance().Init(FontCache::kIndexCount, fonts_->Get());
    FontCache::Instance().CreatePool();
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(uint32_t(text.Count()), text_->Handle());
    ScreenDefinitionCache::Instance().Init(ScreenDefinitionCache::kIndexCount, screens_->Get());
    ScreenDefinitionCache::Instance().CreatePool();
    const uint32_t none[7] = {};
    if (!UIManager::InitRendering(none)) {
      error = "the interface's rendering";
      return false;
    }
    return true;
  }
  void Close() {
    UIManager::ClearScreenStack();
    UIManager::ReleaseRendering();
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

 private:
  std::unique_ptr<KitArchiveFile> textures_, uvas_, fonts_, text_, screens_;
};

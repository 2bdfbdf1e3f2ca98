#pragma once
// The demo content's interface archives (textures, UV animations, fonts, the
// menu text table and the Screens archive with its gallery) handed to the
// interface's caches, for tests and benches that show the gallery on any
// device already initialised.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/Z_TextTable.h"
#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "foundation/Z_Archive.h"
#include "tools/kit/QvxWriter.h"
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
    const Archives& built = Archives::Once();
    if (!built.error.empty()) {
      error = built.error;
      return false;
    }
    for (int i = 0; i < kArchiveCount; ++i) {
      handles_[i] = Z_Archive::Open(Z_String(built.Path(i).c_str()), true);
      if (!handles_[i]) {
        error = "cannot open " + built.Path(i);
        return false;
      }
    }
    Z_TextureManager::SetIndexCache(built.counts[kTextures], Get(kTextures));
    UVAnimationCache::Instance().Init(built.counts[kUVAnimations], Get(kUVAnimations));
    FontCache::Instance().Init(FontCache::kIndexCount, Get(kFonts));
    FontCache::Instance().CreatePool();
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(built.counts[kText], handles_[kText]);
    ScreenDefinitionCache::Instance().Init(ScreenDefinitionCache::kIndexCount, Get(kScreens));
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
    for (Z_Archive::Handle& h : handles_) {
      if (h) Z_Archive::Close(h);
      h = 0;
    }
  }

 private:
  enum { kTextures, kUVAnimations, kFonts, kText, kScreens, kArchiveCount };

  // The archives are the same for every test of a program: written once
  // (fonts rasterised, screens built) into one folder the program removes
  // at its exit, and opened afresh by each test.
  struct Archives {
    std::string folder, error;
    uint32_t counts[kArchiveCount] = {};

    static const Archives& Once() {
      static const Archives archives;
      return archives;
    }
    std::string Path(int i) const { return folder + "/Archive" + std::to_string(i) + ".QVX"; }

    Archives() {
      char tmpl[] = "/tmp/vorns-gallery-XXXXXX";
      if (!mkdtemp(tmpl)) {
        error = "no folder for the gallery's archives";
        return;
      }
      folder = tmpl;
      kit::QvxWriter writers[kArchiveCount];
      kit::QvxWriter& text = writers[kText];
      kit::AddDemoTextures(writers[kTextures]);
      kit::AddDemoUVAnimations(writers[kUVAnimations]);
      if (!kit::AddDemoFonts(writers[kFonts], error)) return;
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
      kit::AddDemoScreens(writers[kScreens]);
      for (int i = 0; i < kArchiveCount && error.empty(); ++i) {
        counts[i] = uint32_t(writers[i].Count());
        writers[i].WriteFile(Path(i), error);
      }
    }
    ~Archives() {
      std::error_code ec;
      if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
  };

  Z_Archive* Get(int i) const { return Z_Archive::FromHandle(handles_[i]); }

  Z_Archive::Handle handles_[kArchiveCount] = {};
};

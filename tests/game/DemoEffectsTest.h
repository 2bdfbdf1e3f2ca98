// Test fixture base: the demo database written to a fresh folder and loaded,
// and the effect system started over the demo effects archive with a fixed
// view that sees everything. Derived fixtures call SetUpDemoEffects first in
// their SetUp and TearDownDemoEffects last in their TearDown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/Database.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"

class DemoEffectsTest : public ::testing::Test {
 protected:
  // folderPattern: a mkdtemp pattern ("/tmp/vorns-name-XXXXXX").
  void SetUpDemoEffects(const char* folderPattern) {
    std::string name = folderPattern;
    folder_ = mkdtemp(name.data());
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    kit::QvxWriter effects;
    kit::AddDemoEffects(effects);
    effects_ = std::make_unique<KitArchiveFile>(effects);
    ASSERT_TRUE(EffectVisuals::Init());
    EffectDefinitionCache::Instance().SetArchive(405, effects_->Get());
    EffectSystem::SetViewServices(FixedView, AllInView);
    EffectManager::SetEffectDetail(2);
    ASSERT_TRUE(EffectManager::Init());
  }
  void TearDownDemoEffects() {
    EffectManager::Shutdown();
    EffectSystem::SetViewServices(nullptr, nullptr);
    EffectDefinitionCache::Instance().SetArchive(0, nullptr);
    EffectVisuals::Shutdown();
    ClearDatabase();
    platform::SetBaseFolder("");
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
  std::unique_ptr<KitArchiveFile> effects_;

 private:
  static void FixedView(Z_Vector& eye) { eye = Z_Vector{0.0f, 0.0f, 50.0f, 1.0f}; }
  static bool AllInView(const Z_Vector&, float) { return true; }
};

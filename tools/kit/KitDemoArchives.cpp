#include "tools/kit/QvxWriter.h"

#include <filesystem>
#include <iterator>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitCloth.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitFontRaster.h"
#include "tools/kit/KitGalleryModel.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitMusicThemes.h"
#include "tools/kit/KitKeyConfigScreen.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/KitSessionTexts.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitSoundDemo.h"
#include "tools/kit/KitDemoTooltips.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/TextTableWriter.h"
#include "tools/kit/KitFrontEndTexts.h"

namespace kit {

bool WriteDemoArchives(const std::string& folder, std::string& error, ArchiveFiller movies) {
  // The archives the game mounts at start-up, in its order.
  static const char* const kArchives[] = {
      "Levels",      "Models",       "Skeletons",  "Meshes",       "Weights",
      "Effects",     "Textures",     "Materials",  "TerrainSets",  "Cursors",
      "Cloths",      "Fonts",        "UVAs",       "TextureAnimations", "Screens",
      "Text",        "Projectiles",  "SoundEffects", "SpeechFX",   "MeshPathLookups",
      "Dialogue",    "Music",        "Movies"};
  const std::filesystem::path dir = std::filesystem::path(folder) / "Archives";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  for (const char* name : kArchives) {
    QvxWriter writer;
    const std::string archive(name);
    if (archive == "Text") {
      // One small interface table as entry 0.
      writer.Add(u"", u"Interface.txt",
                 BuildTextTable(MergeTexts(MergeTexts({{1, u"Vorns"}, {2, u"Start"}, {3, u"Quit"}, {5999, u"QuickSave"}},
                                                      DemoSessionTexts()),
                                           DemoFileMessageTexts())),
                 true);
      // The subtitles of the two demo dialogue actors, keyed by line.
      writer.Add(u"", u"DialogueActor0.txt",
                 BuildTextTable({{1, u"Scouts report movement to the north."}}), true);
      writer.Add(u"", u"DialogueActor1.txt",
                 BuildTextTable({{1, u"Then we march at dawn."}, {3, u"Hold your ground!"}}), true);
      // The front end's menu texts: a table of an id other than 0, which alone carries tooltips.
      writer.Add(u"", u"Menu.txt", BuildDemoMenuTexts(), true);
      // The main menu's own table (entry 4).
      std::vector<TextTableEntry> mainMenu;
      for (auto& [id, text] : DemoMainMenuTexts()) mainMenu.push_back({id, text});
      writer.Add(u"", u"MainMenu.txt", BuildTextTable(mainMenu), true);
      // The network screens' texts, and the maps' names.
      while (writer.Count() < size_t(kDemoNetworkTextTable)) writer.AddAbsent();
      writer.Add(u"", u"Network.txt", BuildTextTable(MergeTexts(DemoNetworkTexts(), DemoCreditsTitleTexts())), true);
      while (writer.Count() < size_t(kDemoMapNameTextTable)) writer.AddAbsent();
      writer.Add(u"", u"MapNames.txt", BuildTextTable(DemoMapNameTexts()), true);
      // Entry 23, the interface text table: the dialogue actors' display names
      // and the graphics device's error message.
      while (writer.Count() < size_t(kDemoInterfaceTextTable)) writer.AddAbsent();
      // Then the battle tooltips' texts.
      std::vector<TextTableEntry> interfaceTexts = {
          {1304, u"The graphics device failed with error "},
          {1305, u"Please make sure you have the most recent drivers installed for your video card."},
          {1306, u"There is not enough video memory."},
          {1307, u"Graphics Device Error"},
          {kDemoActorNameText, u"Captain Ardel"},
          {kDemoActorNameText + 1, u"Elder Maeve"}};
      for (const TextTableEntry& t : DemoTooltipTexts()) interfaceTexts.push_back(t);
      // The battle's chat lines, which the lobby formats from this table.
      interfaceTexts = MergeTexts(interfaceTexts, DemoChatTexts());
      interfaceTexts = MergeTexts(interfaceTexts, DemoCampaignInterfaceTexts());
      interfaceTexts = MergeTexts(interfaceTexts, DemoMusicThemeTexts());
      writer.Add(u"", u"InterfaceTexts.txt", BuildTextTable(interfaceTexts), true);
      // The campaign's screens, the credits and the two ending voices.
      writer.Add(u"", u"Campaign.txt", BuildTextTable(DemoCampaignTexts()), true);
      writer.Add(u"", u"Credits.txt", BuildTextTable(DemoCreditsTexts()), true);
      writer.Add(u"", u"Voice22.txt", BuildTextTable(DemoEndingVoiceTexts(0)), true);
      writer.Add(u"", u"Voice23.txt", BuildTextTable(DemoEndingVoiceTexts(1)), true);
      while (writer.Count() < size_t(kDemoKeyNameTextTable)) writer.AddAbsent();
      writer.Add(u"", u"KeyNames.txt", BuildTextTable(DemoKeyNameTexts()), true);
      while (writer.Count() < size_t(kDemoStatisticsTextTable)) writer.AddAbsent();
      writer.Add(u"", u"Statistics.txt", BuildTextTable(DemoStatisticsTexts()), true);
      while (writer.Count() < size_t(kDemoKeyConfigTextTable)) writer.AddAbsent();
      writer.Add(u"", u"KeyConfig.txt", BuildTextTable(DemoKeyConfigTexts()), true);
    } else if (archive == "Cloths") {
      writer.Add(u"", u"Banner.cloth", BuildDemoCloth(), true);
    } else if (archive == "Textures") {
      AddDemoTextures(writer);
    } else if (archive == "Effects") {
      AddDemoEffects(writer);
    } else if (archive == "Projectiles") {
      const char16_t* const names[] = {u"Arrow.proj", u"FireBolt.proj", u"Stone.proj",
                                       u"Homing.proj", u"HalfCircle.proj", u"GroundRunner.proj",
                                       u"CatapultHeavy.proj", u"CatapultMedium.proj", u"CatapultLight.proj",
                                       u"CatapultThrow.proj"};
      const std::vector<ProjectileDesc> projectiles = DemoProjectiles();
      for (size_t i = 0; i < projectiles.size() && i < std::size(names); ++i)
        writer.Add(u"", names[i], BuildProjectile(projectiles[i]), true);
    } else if (archive == "Fonts") {
      if (!AddDemoFonts(writer, error)) return false;
    } else if (archive == "Screens") {
      AddDemoScreens(writer);
    } else if (archive == "Cursors") {
      AddDemoCursors(writer);
    } else if (archive == "UVAs") {
      AddDemoUVAnimations(writer);
    } else if (archive == "TextureAnimations") {
      AddDemoTextureAnimations(writer);
    } else if (archive == "Materials") {
      AddDemoMaterials(writer);
    } else if (archive == "Movies" && movies) {
      if (!movies(writer, error)) return false;
    } else if (archive == "Models") {
      const char16_t* const names[] = {u"unit.zmd",   u"building.zmd", u"tree.zmd",    u"banner.zmd",
                                       u"bridge.zmd", u"tower.zmd",    u"fortress.zmd", u"catapult.zmd"};
      const std::vector<std::vector<uint8_t>> models = ModelDemoDefinitions();
      for (size_t i = 0; i < models.size(); ++i) writer.Add(u"Models", names[i], models[i], true);
      while (writer.Count() < size_t(kDemoGalleryModel)) writer.AddAbsent();
      writer.Add(u"Models", u"gallerybox.zmd", BuildDemoGalleryModel(), true);
      // After the definitions, so that the model ids stay their entry numbers.
      for (const auto& [name, bytes] : ModelDemoRouteTables()) writer.Add(u"Models", name, bytes, true);
      // The sides' flags (gather points and queued moves) stand at the
      // engine's fixed ids (333 evil, 334 good), the selection marker after
      // them; the entries before are absent, however many models come before.
      while (writer.Count() < size_t(kDemoGatherModelEvil)) writer.AddAbsent();
      const std::vector<uint8_t> flag = MoveMarkerDefinition();
      writer.Add(u"Models", u"gather_evil.zmd", flag, true);
      writer.Add(u"Models", u"gather_good.zmd", flag, true);
      writer.Add(u"Models", u"marker.zmd", TeamColouredDefinition(kDemoTreeModel), true);
      writer.Add(u"Models", u"stone.zmd", TeamColouredDefinition(kDemoBuildingModel), true);
      while (writer.Count() < size_t(kDemoSpellStoneModel)) writer.AddAbsent();
      writer.Add(u"Models", u"spellstone.zmd", SpellStoneDefinition(), true);
      while (writer.Count() < size_t(kDemoSpellTotemModel)) writer.AddAbsent();
      writer.Add(u"Models", u"spelltotem.zmd", SpellTotemDefinition(), true);
      while (writer.Count() < size_t(kDemoHallModel)) writer.AddAbsent();
      writer.Add(u"Models", u"hall.zmd", HallDefinition(), true);
    } else if (archive == "Levels") {
      writer.Add(u"Levels", u"Demo.ksv", BuildDemoMap(), true);
      // A skirmish map found only here (the level table names it) and a
      // tutorial map that no list shows but that opens by name.
      writer.Add(u"Levels", u"Crossing.ksv", BuildDemoCrossingMap(), true);
      writer.Add(u"Levels", u"LS00_Tutorial.ksv", BuildDemoMissionMap(), true);
      writer.Add(u"Levels", u"DS00_Tutorial.ksv", BuildDemoMissionMap(), true);
      AddDemoCampaignLevels(writer);
    } else if (archive == "TerrainSets") {
      writer.Add(u"TerrainSets", u"Demo.tset", BuildTerrainSet(DemoTerrainSet()), true);
    } else if (AddDemoSounds(archive, writer)) {
      // The sound archives hold sounds only.
    } else {
      const std::string note = "Demo content of the " + archive + " archive.\n";
      writer.Add(u"", u"readme.txt", std::vector<uint8_t>(note.begin(), note.end()), false);
    }
    if (!writer.WriteFile((dir / (archive + ".QVX")).string(), error)) return false;
  }
  return true;
}

}  // namespace kit

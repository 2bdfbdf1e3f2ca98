#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/FogOfWar.h"
#include "game/GameBuildingCommands.h"
#include "game/ProfileHooks.h"
#include "net/GameCommandExecutor.h"
#include "net/GameCommands.h"
#include "net/TurnBuffer.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"

namespace {

// The reveal record (opcode 72) and the sync word that ends every packet.
std::vector<uint8_t> RevealPacket(bool on) { return {72, 0, uint8_t(on ? 1 : 0), 0, 0x78, 0x56, 0x34, 0x12}; }

bool RunPacket(const std::vector<uint8_t>& packet) {
  uint32_t word = 0;
  return GameCommandExecutor::ExecuteGameCommands(packet.data(), uint32_t(packet.size()), word) && word == 0x12345678u;
}

}  // namespace

// The game's command services switch the fog of war off while the reveal is
// on, keep the sight answered meanwhile, and bring the fog back.
TEST(GameCommandServices, TheRevealCommandLiftsAndRestoresTheFogOfWar) {
  GameBuildingCommands::Install();
  FogOfWar& fog = FogOfWar::Instance();
  fog.EnableFogOfWar();
  ASSERT_TRUE(fog.IsEnabled());
  ASSERT_TRUE(RunPacket(RevealPacket(true)));
  EXPECT_FALSE(fog.IsEnabled());
  EXPECT_TRUE(fog.KeepsSight());
  ASSERT_TRUE(RunPacket(RevealPacket(false)));
  EXPECT_TRUE(fog.IsEnabled());
  EXPECT_FALSE(fog.KeepsSight());
  GameCommandExecutor::SetRevealHook(nullptr);
  fog.SetEnabled(false);
}

// The command builders take their preferences from the current profile: the
// switch and flag B when the battle starts, flag A at each command; the
// flag-B key stores its new value in the profile.
TEST(GameCommandServices, CommandPreferencesComeFromTheCurrentProfile) {
  if (!ProfileManager::GetCurrentProfile()) {
    ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  }
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  const ProfileInfo kept = profile->info;
  const uint8_t keptChanged = profile->changed;
  constexpr uint8_t kA = 0x03, kB = 0x30;

  // Switch off: flag A is on whatever the preference says.
  profile->info.options[PlayerProfile::kCommandSwitchOption] = 0;
  profile->info.options[PlayerProfile::kFlagBOption] = 1;
  profile->info.extraOption = 0;
  ProfileHooks::ApplyToBattle();
  GameCommands::ResetModifierState();
  EXPECT_EQ(GameCommands::ComputeModifier(0), kA | kB);

  // Switch on: the flag-A preference as it stands at each command.
  profile->info.options[PlayerProfile::kCommandSwitchOption] = 1;
  profile->info.options[PlayerProfile::kFlagBOption] = 0;
  ProfileHooks::ApplyToBattle();
  GameCommands::ResetModifierState();
  EXPECT_EQ(GameCommands::ComputeModifier(0), 0);
  profile->info.extraOption = 1;
  EXPECT_EQ(GameCommands::ComputeModifier(0), kA);

  profile->changed = 0;
  GameCommands::ToggleFlagBPreference(0);
  EXPECT_EQ(profile->info.options[PlayerProfile::kFlagBOption], 1);
  EXPECT_EQ(profile->changed, 1);
  EXPECT_EQ(GameCommands::ComputeModifier(0), kA | kB);

  TurnBuffer::Instance().Empty();
  profile->info = kept;
  profile->changed = keptChanged;
  GameCommands::readFlagAPreference = nullptr;
  GameCommands::storeFlagBPreference = nullptr;
  GameCommands::profile = {};
  GameCommands::ResetModifierState();
}

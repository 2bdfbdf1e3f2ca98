/*
 * Turns a computer player's settings into INI text and writes it to disk. Keys travel through an
 * AIProfileDesc as plain strings in list order, and no value is range-checked or escaped on the
 * way from MakeAIProfile through BuildAIProfile to WriteAIProfile.
 */
#include "tools/kit/KitAIProfile.h"

#include <filesystem>
#include <system_error>

#include "tools/kit/QvxWriter.h"

namespace kit {

AIProfileDesc MakeAIProfile(const std::string& name, int difficulty, int aggressiveness, int tactics, int scouting,
                            int harassment, bool usesSpecialAbilities, bool usesHeroes) {
  AIProfileDesc d;
  d.keys = {{"Name", name},
            {"Difficulty", std::to_string(difficulty)},
            {"Aggressiveness", std::to_string(aggressiveness)},
            {"Tactics", std::to_string(tactics)},
            {"Scouting", std::to_string(scouting)},
            {"Harassment", std::to_string(harassment)},
            {"UsesSpecialAbilities", usesSpecialAbilities ? "1" : "0"},
            {"UsesHeroes", usesHeroes ? "1" : "0"}};
  return d;
}

std::string BuildAIProfile(const AIProfileDesc& desc) {
  std::string text;
  if (!desc.section.empty()) text += "[" + desc.section + "]\r\n";
  for (const auto& [key, value] : desc.keys) text += key + "=" + value + "\r\n";
  return text;
}

bool WriteAIProfile(const std::string& path, const AIProfileDesc& desc, std::string& error) {
  const std::string text = BuildAIProfile(desc);
  return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

bool WriteDemoAIProfiles(const std::string& folder, std::string& error) {
  const std::filesystem::path dir = std::filesystem::path(folder) / "AIPlayers";
  // With an error code the call reports failure through ec instead of throwing, and a folder that
  // already exists is no error.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  // The && stops at the first failure: if Easy.rai fails, Hard.rai is not tried; if Hard.rai
  // fails, Easy.rai stays on disk.
  return WriteAIProfile((dir / "Easy.rai").string(), MakeAIProfile("Easy", 0, 30, 40, 50, 30, false, false), error) &&
         WriteAIProfile((dir / "Hard.rai").string(), MakeAIProfile("Hard", 3, 90, 70, 60, 70, true, true), error);
}

}  // namespace kit

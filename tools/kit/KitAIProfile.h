#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kit {

// A computer-player profile file (".rai"): INI text with one section and its
// keys, written as given, so that fixtures can leave keys out, give any text
// as a value, or leave the section line out altogether.
struct AIProfileDesc {
  std::string section = "AIPlayerSettings";  // empty: no section line
  std::vector<std::pair<std::string, std::string>> keys;
};

// A profile with every key: difficulty 0..3 and the four weights in percent.
AIProfileDesc MakeAIProfile(const std::string& name, int difficulty, int aggressiveness, int tactics, int scouting,
                            int harassment, bool usesSpecialAbilities, bool usesHeroes);
std::string BuildAIProfile(const AIProfileDesc& desc);
bool WriteAIProfile(const std::string& path, const AIProfileDesc& desc, std::string& error);
// The demo's "AIPlayers" folder: "Easy.rai" (difficulty 0) and "Hard.rai"
// (difficulty 3, aggressiveness 90).
bool WriteDemoAIProfiles(const std::string& folder, std::string& error);

}  // namespace kit

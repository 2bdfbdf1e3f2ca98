// fuzz-aiprofile-corpus <folder>: writes kit computer-player profile files
// (every key, keys missing, odd values, no section) into folder/aiprofile.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitAIProfile.h"

namespace {
// Copies the text's characters alone, with no terminating zero.
std::vector<uint8_t> Bytes(const kit::AIProfileDesc& d) {
  const std::string text = kit::BuildAIProfile(d);
  return std::vector<uint8_t>(text.begin(), text.end());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-aiprofile-corpus <folder>\n");
    // Leaves before any file is written.
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "aiprofile";
  WriteSeed(dir, "easy", Bytes(kit::MakeAIProfile("Easy", 0, 30, 40, 50, 30, false, false)));
  WriteSeed(dir, "hard", Bytes(kit::MakeAIProfile("Hard", 3, 90, 70, 60, 70, true, true)));
  // Printf conversions in the name, and numbers on both sides of 0 to 100.
  kit::AIProfileDesc odd = kit::MakeAIProfile("%s%n Odd", 7, 150, -20, 75, 0, true, false);
  // Replaced by position, so the built profile must hold at least six keys.
  odd.keys[2].second = "1e999";
  odd.keys[3].second = "nan";
  odd.keys[4].second = "0x40";
  odd.keys[5].second = "";
  // Appended after the existing keys rather than replacing one; the number exceeds 32 bits.
  odd.keys.push_back({"Difficulty", "99999999999"});
  WriteSeed(dir, "odd", Bytes(odd));
  kit::AIProfileDesc sparse;
  // Built without MakeAIProfile, so these two keys are the only ones set here.
  sparse.keys = {{"Name", "\"Quoted\""}, {"Tactics", "12.5"}};
  WriteSeed(dir, "sparse", Bytes(sparse));
  kit::AIProfileDesc bare = kit::MakeAIProfile("Bare", 2, 50, 50, 50, 50, true, true);
  // Starts from a full profile, so the emptied section is the only change.
  bare.section.clear();
  WriteSeed(dir, "no-section", Bytes(bare));
  return 0;
}

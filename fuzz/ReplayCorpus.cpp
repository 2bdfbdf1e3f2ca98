// fuzz-replay-corpus <folder>: writes kit replays into folder/replay: the
// demo game with turn, dropped, unknown, empty and over-long records, old
// profile records, and files without their end record.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitReplay.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-replay-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "replay";
  const std::vector<uint8_t> turn = kit::ReplayTurnRecord({0, 0, 1, 0, 0, 0}, 0x1234);
  kit::ReplayDesc plain;
  plain.records = {turn, turn, kit::ReplayDroppedRecord(1), turn};
  WriteSeed(dir, "plain", kit::BuildReplay(plain));
  kit::ReplayDesc odd = plain;
  odd.records = {turn, kit::ReplaySpecialRecord(9), {}, std::vector<uint8_t>(1025, 3), turn};
  odd.endRecord = false;
  WriteSeed(dir, "odd-records", kit::BuildReplay(odd));
  kit::ReplayDesc old = plain;
  old.record.version = 1;
  old.record.slotVersion = 1;
  kit::ReplayProfileDesc oldProfile;
  oldProfile.version = 1;
  old.profiles = {kit::ReplayProfileDesc{}, oldProfile};
  WriteSeed(dir, "old-versions", kit::BuildReplay(old));
  // Profiles the reader refuses: a difficulty outside 0..3, an alpha that is not finite.
  kit::ReplayDesc badProfiles = plain;
  kit::ReplayProfileDesc badDifficulty, badAlpha;
  badDifficulty.difficulty = 4;
  badAlpha.alphas[1] = -std::numeric_limits<float>::infinity();
  badProfiles.profiles = {kit::ReplayProfileDesc{}, badDifficulty};
  WriteSeed(dir, "bad-difficulty", kit::BuildReplay(badProfiles));
  badProfiles.profiles = {kit::ReplayProfileDesc{}, badAlpha};
  WriteSeed(dir, "bad-alpha", kit::BuildReplay(badProfiles));
  kit::ReplayDesc empty;
  empty.profiles.clear();
  WriteSeed(dir, "no-profiles", kit::BuildReplay(empty));
  return 0;
}

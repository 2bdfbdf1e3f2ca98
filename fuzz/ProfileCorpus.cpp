// fuzz-profile-corpus <folder>: writes kit player profiles of every layout
// version and current-profile files into folder/profile.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitProfile.h"

// Fills one description per layout version with keys and carried data, and writes each as a seed,
// profile-0 for 1.0 up to profile-8 for 1.8.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-profile-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "profile";
  int n = 0;
  for (float version : {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f}) {
    kit::ProfileDesc d;
    d.version = version;
    d.onlineName = u"Online";
    d.secondLogin = u"old password";
    d.lastLevel = u"Demo.ksv";
    for (uint32_t i = 0; i < 12; ++i) d.keys.push_back({i, 0x0C, 1});
    d.carriedBitCount = 40;
    // 40 bits take two 32-bit words; the second holds the remaining 8, all set.
    d.carriedWords = {0xF0F0F0F0u, 0xFFu};
    d.carriedRecords = {{1, 2, 3, 4, 5, 6, 7, 8}};
    WriteSeed(dir, "profile-" + std::to_string(n++), kit::BuildProfile(d));
  }
  // Shares the folder because the target reads every input both ways.
  WriteSeed(dir, "profiles-dat", kit::BuildCurrentProfileFile(u"Demo"));
  return 0;
}

// The tick digests a child game writes to its log, for the tests that compare
// two runs of the same battle.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace childgame {

// The lines of a file, in order.
inline std::vector<std::string> TickLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log's tick lines of ticks up to lastTick, in order, into the file out.
inline void KeepTickLines(const std::string& log, const std::string& out, unsigned lastTick) {
  std::ifstream in(log);
  std::ofstream lines(out);
  for (std::string line; std::getline(in, line);) {
    unsigned tick = 0;
    if (std::sscanf(line.c_str(), "vorns: tick %u state", &tick) == 1 && tick <= lastTick) lines << line << "\n";
  }
}

}  // namespace childgame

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

// The log's lines that start with prefix, in order.
inline std::vector<std::string> LinesWith(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    if (log.compare(at, prefix.size(), prefix) == 0) out.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The parts stand in the log in this order (each after the end of the one before).
inline bool InOrder(const std::string& log, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    at = log.find(p, at);
    if (at == std::string::npos) return false;
    at += p.size();
  }
  return true;
}

}  // namespace childgame

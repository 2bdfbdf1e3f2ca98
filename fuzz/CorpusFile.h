/*
 * Makes the folder with any missing parents, then writes the bytes unchanged in binary, replacing
 * an earlier file of that name.
 */
#pragma once
// Writes one seed file for the corpus programs.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void WriteSeed(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

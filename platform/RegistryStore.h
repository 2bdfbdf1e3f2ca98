#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The per-user settings registry: keys named by paths (components separated by '\',
// compared without regard to ASCII case), each with a class text and typed values
// (type number and bytes). Everything lives in one text file,
// $XDG_CONFIG_HOME/vorns/registry.txt (or ~/.config/vorns/registry.txt), re-read on
// every access and rewritten atomically on every change. Texts are UTF-8.
class RegistryStore {
 public:
  static constexpr uint32_t kTypeDword = 4;

  // Creates the key (and records its class) unless it exists. False when the file
  // cannot be written or the path is unusable.
  static bool CreateKey(const std::string& path, const std::string& keyClass);
  static bool KeyExists(const std::string& path);

  // Sets a value of an existing key. False when the key is missing or the file
  // cannot be written.
  static bool SetValue(const std::string& key, const std::string& name, uint32_t type,
                       const uint8_t* data, uint32_t size);

  // Reads a value; false when the key or the value is missing.
  static bool QueryValue(const std::string& key, const std::string& name, uint32_t& type,
                         std::vector<uint8_t>& data);

  // The file the store uses now.
  static std::string FilePath();
};

}  // namespace platform

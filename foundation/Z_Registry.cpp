/*
 * Keeps settings as values under one product-and-version key of the registry store. Two shared
 * paths carry the state: Open sets both, OpenSubKey moves only the current one and CloseSubKey
 * brings it back to the root. Reads and writes use the current path and fail while it is empty.
 * The state is global and has no lock, so callers must not change it from several threads at once.
 */
#include "foundation/Z_Registry.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "platform/RegistryStore.h"

namespace {

const char kClass[] = "ZorvikObj";

// Key handles: the key's path, or empty when closed.
std::string g_root;
std::string g_current;

std::string Narrow(const Z_String& text) { return std::string(text.GetNarrow()); }

bool Write(const Z_String& name, const uint8_t* bytes, uint32_t size) {
  if (g_current.empty()) return false;
  return platform::RegistryStore::SetValue(g_current, Narrow(name), platform::RegistryStore::kTypeDword,
                                           bytes, size);
}

bool Read(const Z_String& name, std::vector<uint8_t>& data) {
  if (g_current.empty()) return false;
  uint32_t type = 0;
  if (!platform::RegistryStore::QueryValue(g_current, Narrow(name), type, data)) return false;
  return type == platform::RegistryStore::kTypeDword;
}

}  // namespace

bool Z_Registry::Open(const Z_String& product, float version) {
  Close();
  char versionText[64];
  std::snprintf(versionText, sizeof versionText, "%.1f", static_cast<double>(version));
  std::string path = std::string("Software\\Zorvik Entertainment\\") + Narrow(product) + "\\Version " + versionText;
  if (!platform::RegistryStore::CreateKey(path, kClass)) return false;
  g_root = g_current = path;
  return true;
}

void Z_Registry::Close() {
  g_current.clear();
  g_root.clear();
}

bool Z_Registry::IsOpen() { return !g_root.empty(); }

bool Z_Registry::OpenSubKey(const Z_String& name) {
  if (g_root.empty()) return false;
  // Built from the root, not the current path, so subkeys do not nest: opening a second one
  // replaces the first. On failure the previous key stays current.
  std::string path = g_root + "\\" + Narrow(name);
  if (!platform::RegistryStore::CreateKey(path, kClass)) return false;
  g_current = path;
  return true;
}

bool Z_Registry::CloseSubKey() {
  if (g_current == g_root) return false;
  g_current = g_root;
  return true;
}

bool Z_Registry::WriteValue(const Z_String& name, uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Write(name, bytes, 4);
}

// One byte is stored although the type is the DWORD one. ReadBool demands exactly one byte and
// ReadValue four, so each reads only what its counterpart wrote.
bool Z_Registry::WriteBool(const Z_String& name, uint8_t value) { return Write(name, &value, 1); }

bool Z_Registry::ReadValue(const Z_String& name, uint32_t& out) {
  std::vector<uint8_t> data;
  if (!Read(name, data) || data.size() != 4) return false;
  out = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
        (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  return true;
}

bool Z_Registry::ReadBool(const Z_String& name, uint8_t& out) {
  std::vector<uint8_t> data;
  if (!Read(name, data) || data.size() != 1) return false;
  out = data[0];
  return true;
}

// The pointer stays valid only until Open or Close changes the path.
const char* Z_Registry::RootPath() { return g_root.c_str(); }

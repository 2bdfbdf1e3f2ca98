#include "frontend/LevelList.h"

#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"

namespace {

std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void LevelList::Refresh() {
  std::vector<std::string>& names = Names();
  names.clear();
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(platform::ResolvePath(platform::BaseFolder() + "Levels"), "*.ksv", entries)) return;
  for (const platform::FolderEntry& e : entries)
    if (!e.isFolder) names.push_back(e.name);
}

int32_t LevelList::Count() { return int32_t(Names().size()); }

bool LevelList::GetFirst(Z_String& out) {
  GetName(0, out);
  return !out.IsEmpty();
}

int32_t LevelList::IndexOf(const Z_String& name) {
  const std::vector<std::string>& names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (Z_String(names[i].c_str()).Compare(name, false) == 0) return int32_t(i);
  return -1;
}

void LevelList::GetName(int32_t index, Z_String& out) {
  const std::vector<std::string>& names = Names();
  if (index < 0 || size_t(index) >= names.size()) {
    out.Clear();
    return;
  }
  out = names[size_t(index)].c_str();
}

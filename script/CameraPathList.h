#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CameraPath;
class Z_String;

// The level's named camera paths, which the scripts fly by name. Filled at
// battle load, emptied at unload. The paths stay where they are while the
// list holds them, so the script camera may point at one in flight.
class CameraPathList {
 public:
  static CameraPathList& Instance();

  // Lets every path go (the script camera must have let go of them first).
  void Clear();
  // Keeps a copy of the path; false, nothing kept, when its name is empty.
  bool Add(const CameraPath& path);
  // The first path of that name (case-sensitive), or null.
  const CameraPath* Find(const Z_String& name) const;
  uint32_t Count() const { return uint32_t(paths_.size()); }
  const CameraPath* At(uint32_t index) const { return index < paths_.size() ? paths_[index].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<CameraPath>> paths_;
};

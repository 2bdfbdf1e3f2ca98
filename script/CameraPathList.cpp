/*
 * Keeps each camera path in a heap allocation of its own, so growth of the list moves no path and
 * a pointer from Find holds until Clear.
 */
#include "script/CameraPathList.h"

#include "control/CameraPath.h"

CameraPathList& CameraPathList::Instance() {
  static CameraPathList list;
  return list;
}

void CameraPathList::Clear() { paths_.clear(); }

bool CameraPathList::Add(const CameraPath& path) {
  if (path.name.IsEmpty()) return false;
  paths_.push_back(std::make_unique<CameraPath>(path));
  return true;
}

const CameraPath* CameraPathList::Find(const Z_String& name) const {
  for (const std::unique_ptr<CameraPath>& path : paths_)
    if (path->name.Equals(name)) return path.get();
  return nullptr;
}

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_Mesh;
class Z_String;
class Z_Archive;
class Z_Skeleton;

// Binds each position value of one mesh to weighted bones. Read from "0ZWT"
// engine files.
class Z_SkinWeights {
 public:
  struct Range {
    int32_t first = 0;
    int32_t count = 0;
  };
  struct Pair {
    int32_t bone = 0;
    float weight = 0.0f;
  };

  bool LoadFromMemory(const void* data, uint64_t size);
  bool Load(const Z_String& path);
  bool LoadFromArchive(Z_Archive* archive, uint32_t n);
  void Release();
  const std::string& LastError() const { return error_; }

  // The weights fit a mesh when they hold one range per position value, and
  // a skeleton when every bone they name exists in it.
  bool CheckBinding(const Z_Mesh& mesh, const Z_Skeleton* skeleton, std::string& reason) const;

  uint32_t GetRangeCount() const { return uint32_t(ranges_.size()); }
  uint32_t GetPairCount() const { return uint32_t(pairs_.size()); }
  uint32_t GetBindCount() const { return uint32_t(bind_.size()); }
  const Range& GetRange(uint32_t i) const { return ranges_[i]; }
  const Pair& GetPair(uint32_t i) const { return pairs_[i]; }
  const Z_Vector& GetBindPosition(uint32_t i) const { return bind_[i]; }

 private:
  bool Fail(const char* reason);

  std::vector<Range> ranges_;
  std::vector<Pair> pairs_;
  std::vector<Z_Vector> bind_;
  std::string error_;
};

#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/Z_ModelFile.h"
#include "render/Z_ResourceSource.h"

class Z_Archive;

// Use-counted cache of one kind of resource, keyed by archive entry number or
// by file name (the part of a path after its last backslash). Entries keyed
// by entry number come first, ascending; then file names, ascending by their
// wide characters, case-sensitive. A resource stays cached, whatever its use
// count, until the cache is cleared.
template <typename T>
class Z_ResourceCache {
 public:
  struct Entry {
    int32_t useCount = 0;
    uint8_t kind = 0;  // 0 = file name, 1 = entry number
    uint32_t entry = 0;
    std::u16string name;
    std::unique_ptr<T> resource;
  };

  virtual ~Z_ResourceCache() = default;

  void SetSource(Z_ResourceSource* source) { source_ = source; }

  T* Acquire(const std::u16string& path) {
    Entry probe;
    probe.kind = 0;
    probe.name = FileName(path);
    if (Entry* e = Find(probe)) {
      ++e->useCount;
      return e->resource.get();
    }
    std::vector<uint8_t> bytes;
    if (!source_ || !source_->ReadPath(path, bytes)) return nullptr;
    return Insert(std::move(probe), bytes);
  }

  T* AcquireByIndex(Z_Archive* archive, uint32_t n) {
    Entry probe;
    probe.kind = 1;
    probe.entry = n;
    if (Entry* e = Find(probe)) {
      ++e->useCount;
      return e->resource.get();
    }
    std::vector<uint8_t> bytes;
    if (!source_ || !source_->ReadEntry(archive, n, bytes)) return nullptr;
    return Insert(std::move(probe), bytes);
  }

  // Lowers the use count; nothing is freed. Unknown pointers are ignored.
  void Release(const T* resource) {
    for (auto& e : entries_)
      if (e.resource.get() == resource) {
        --e.useCount;
        return;
      }
  }

  int32_t GetUseCount(const T* resource) const {
    for (const auto& e : entries_)
      if (e.resource.get() == resource) return e.useCount;
    return 0;
  }

  void Clear() { entries_.clear(); }
  // Frees the resources no user holds any more (use count 0 or below) and
  // keeps the rest where they are; answers how many went.
  uint32_t DropUnused() {
    const size_t before = entries_.size();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.useCount <= 0; }),
                   entries_.end());
    return uint32_t(before - entries_.size());
  }
  // Empties the entry list (the list form the render context resets).
  void ResetList() { Clear(); }
  uint32_t GetCount() const { return uint32_t(entries_.size()); }
  const std::vector<Entry>& Entries() const { return entries_; }
  const std::string& LastError() const { return error_; }

  static std::u16string FileName(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
  }

 protected:
  // Reads a resource from its file's bytes.
  virtual bool LoadResource(T& resource, const std::vector<uint8_t>& bytes) {
    return resource.LoadFromMemory(bytes.data(), bytes.size());
  }
  void SetError(const std::string& e) { error_ = e; }
  std::vector<Entry>& MutableEntries() { return entries_; }

 private:
  static bool Before(const Entry& a, const Entry& b) {
    if (a.kind != b.kind) return a.kind > b.kind;  // entry numbers first
    if (a.kind == 1) return a.entry < b.entry;
    return a.name < b.name;
  }
  static bool Equal(const Entry& a, const Entry& b) {
    return a.kind == b.kind && (a.kind == 1 ? a.entry == b.entry : a.name == b.name);
  }

  Entry* Find(const Entry& probe) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), probe, Before);
    return it != entries_.end() && Equal(*it, probe) ? &*it : nullptr;
  }

  T* Insert(Entry&& e, const std::vector<uint8_t>& bytes) {
    e.resource = std::make_unique<T>();
    error_.clear();
    if (!LoadResource(*e.resource, bytes)) {
      if (error_.empty()) error_ = e.resource->LastError();
      return nullptr;
    }
    e.useCount = 1;
    auto it = std::upper_bound(entries_.begin(), entries_.end(), e, Before);
    return entries_.insert(it, std::move(e))->resource.get();
  }

  Z_ResourceSource* source_ = &Z_ModelFile::Files();
  std::vector<Entry> entries_;
  std::string error_;
};

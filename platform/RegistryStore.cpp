/*
 * Keeps registry-style keys and typed values in one text file in the user's configuration folder.
 * Nothing is cached between calls: each operation on keys or values takes the lock and loads the
 * whole file, and one that changes something saves the whole file again. Keys form a flat list, so
 * a path is plain text and creating one makes no parent keys. In the file a key line is followed
 * by its class and its values, which belong to the last key line above them.
 */
#include "platform/RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Held from Load through Save, so that two threads changing the store cannot overwrite each
// other's change.
std::mutex g_lock;

struct Value {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  std::string path;
  std::string keyClass;
  std::vector<Value> values;
};

// Load does not compare this line; it begins with none of the three prefixes and is passed over.
const char kHeader[] = "vorns registry 1";

// Folds ASCII letters alone, byte by byte, so the result does not depend on the locale and other
// bytes must match exactly.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Names and paths are stored one per line, so line breaks and NULs cannot be kept.
bool Storable(const std::string& s) {
  for (char c : s)
    if (c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

std::string Folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME decides instead.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  if (base.back() != '/') base.push_back('/');
  return base + "vorns/";
}

// Makes each parent in turn: "/a/b/" gives "/a", then "/a/b". The last folder is made only because
// the path ends with a slash; starting at 1 skips the root.
bool MakeFolders(const std::string& folder) {
  for (size_t i = 1; i < folder.size(); ++i) {
    if (folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the file; a missing file is an empty store. Lines that do not parse are skipped.
std::vector<Key> Load(const std::string& file) {
  std::vector<Key> keys;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return keys;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("key ", 0) == 0) {
      keys.push_back(Key{line.substr(4), std::string(), {}});
    } else if (line.rfind("class ", 0) == 0 && !keys.empty()) {
      keys.back().keyClass = line.substr(6);
    } else if (line.rfind("value ", 0) == 0 && !keys.empty()) {
      // value <type> <hex bytes or -> <name>
      size_t a = line.find(' ', 6);
      // Only the first two spaces after the prefix separate fields, so a name may hold spaces:
      // "value 4 1f00 Max Size" gives type 4, bytes 1f 00 and the name "Max Size".
      if (a == std::string::npos) continue;
      size_t b = line.find(' ', a + 1);
      if (b == std::string::npos) continue;
      char* stop = nullptr;
      std::string typeText = line.substr(6, a - 6);
      unsigned long type = std::strtoul(typeText.c_str(), &stop, 10);
      if (typeText.empty() || *stop != '\0' || type > 0xFFFFFFFFul) continue;
      std::string hex = line.substr(a + 1, b - a - 1);
      Value v;
      v.name = line.substr(b + 1);
      v.type = static_cast<uint32_t>(type);
      bool good = true;
      // A lone "-" stands for empty data, which keeps the hex field from being blank.
      if (hex != "-") {
        if (hex.size() % 2 != 0) good = false;
        for (size_t i = 0; good && i + 1 < hex.size(); i += 2) {
          int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
          if (hi < 0 || lo < 0) good = false;
          else v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
      }
      // One bad digit or an odd digit count drops the whole value, never leaving a shortened one.
      if (good) keys.back().values.push_back(std::move(v));
    }
  }
  return keys;
}

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Temp file, fsync, rename: a crash leaves either the old or the new file whole.
bool Save(const std::string& folder, const std::string& file, const std::vector<Key>& keys) {
  if (!MakeFolders(folder)) return false;
  static const char kHex[] = "0123456789abcdef";
  std::string text = std::string(kHeader) + "\n";
  for (const Key& k : keys) {
    text += "key " + k.path + "\n";
    text += "class " + k.keyClass + "\n";
    for (const Value& v : k.values) {
      text += "value " + std::to_string(v.type) + " ";
      if (v.data.empty()) text += "-";
      for (uint8_t b : v.data) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
      }
      text += " " + v.name + "\n";
    }
  }
  // The temp file sits in the same folder as the target, since rename cannot cross file systems.
  std::string temp = file + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  // close runs first in this expression, so the descriptor is released even after a failed write,
  // and its own error counts as failure too.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last through a crash. It is best effort: the new
  // file is already in place, so a failure here still returns true.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// The pointer leads into the vector and holds only until keys are added or removed.
Key* FindKey(std::vector<Key>& keys, const std::string& path) {
  for (Key& k : keys)
    if (SameText(k.path, path)) return &k;
  return nullptr;
}

}  // namespace

std::string RegistryStore::FilePath() { return Folder() + "registry.txt"; }

bool RegistryStore::CreateKey(const std::string& path, const std::string& keyClass) {
  if (path.empty() || !Storable(path) || !Storable(keyClass)) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  std::string folder = Folder();
  std::string file = folder + "registry.txt";
  std::vector<Key> keys = Load(file);
  // An existing key counts as success and keeps its stored class; nothing is written.
  if (FindKey(keys, path)) return true;
  keys.push_back(Key{path, keyClass, {}});
  return Save(folder, file, keys);
}

bool RegistryStore::KeyExists(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Key> keys = Load(FilePath());
  return FindKey(keys, path) != nullptr;
}

bool RegistryStore::SetValue(const std::string& key, const std::string& name, uint32_t type,
                             const uint8_t* data, uint32_t size) {
  if (!Storable(name) || (size > 0 && !data)) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  std::string folder = Folder();
  std::string file = folder + "registry.txt";
  std::vector<Key> keys = Load(file);
  Key* k = FindKey(keys, key);
  // Values are never given to a key that does not exist; CreateKey must come first.
  if (!k) return false;
  Value* target = nullptr;
  for (Value& v : k->values)
    if (SameText(v.name, name)) target = &v;
  if (!target) {
    // A new value keeps the caller's spelling of the name; replacing a value changes type and data
    // but leaves the stored spelling.
    k->values.push_back(Value{name, 0, {}});
    target = &k->values.back();
  }
  target->type = type;
  target->data.assign(data, data + size);
  return Save(folder, file, keys);
}

bool RegistryStore::QueryValue(const std::string& key, const std::string& name, uint32_t& type,
                               std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Key> keys = Load(FilePath());
  Key* k = FindKey(keys, key);
  if (!k) return false;
  for (Value& v : k->values) {
    if (SameText(v.name, name)) {
      type = v.type;
      data = v.data;
      return true;
    }
  }
  // The outputs are untouched when the key or value is not found.
  return false;
}

}  // namespace platform

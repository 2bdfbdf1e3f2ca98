/*
 * Reads and rewrites INI settings by scanning the whole file on each call; nothing is cached, so a
 * change on disk is seen by the next call. Both getters go through FindValue, which returns the
 * first matching key with its value already trimmed and unquoted. The writer edits the list of
 * lines from ReadLines, so lines it does not touch keep their text and order, and it swaps the
 * result in by renaming a temporary file.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A carriage return counts as a blank because getline cuts only at the line feed, which leaves one
// at the end of each line of a CRLF file.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// "[name]" (blanks around allowed): true with the name.
bool SectionName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  // Text after the first ']' is ignored: "[ Video ] x" gives "Video".
  name = Trim(t.substr(1, close - 1));
  return true;
}

// "key=value": true with the trimmed key and the raw value.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  // The first '=' splits the line, so "path=a=b" has the key "path" and the value "a=b".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = line.substr(eq + 1);
  return !key.empty();
}

bool FindValue(const std::string& file, const char* section, const char* key, std::string& value) {
  bool inSection = false;
  for (const std::string& line : ReadLines(file)) {
    std::string name, k, v;
    if (SectionName(line, name)) {
      // A later header with the same name turns the search on again, so a section split in two is
      // searched in both places.
      inSection = EqualsNoCase(name, section);
      continue;
    }
    if (inSection && KeyValue(line, k, v) && EqualsNoCase(k, key)) {
      v = Trim(v);
      // Trimming first brings the quotes to the ends, and blanks inside them survive. The length
      // test keeps a lone quote from counting as a pair.
      if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
      value = v;
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t IniGetString(const std::string& file, const char* section, const char* key, const char* defaultValue,
                      char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  std::string value;
  if (!FindValue(file, section, key, value)) value = Trim(defaultValue ? defaultValue : "");
  // One byte is kept for the zero: with size 5, "window" is cut to "wind" and 4 is returned.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
  std::memcpy(out, value.data(), n);
  out[n] = 0;
  return n;
}

int32_t IniGetInt(const std::string& file, const char* section, const char* key, int32_t defaultValue) {
  std::string value;
  if (!FindValue(file, section, key, value)) return defaultValue;
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  // Unsigned arithmetic wraps at 32 bits instead of overflowing: "4294967295" gives -1 and "-12x"
  // gives 0 - 12 = -12. A key that is present but has no digits gives 0, not the default.
  uint32_t n = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') n = n * 10u + static_cast<uint32_t>(value[i++] - '0');
  return static_cast<int32_t>(negative ? 0u - n : n);
}

bool IniWriteString(const std::string& file, const char* section, const char* key, const char* value) {
  std::vector<std::string> lines = ReadLines(file);
  bool inSection = false, sectionSeen = false, done = false;
  size_t sectionEnd = lines.size();
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name, k, v;
    if (SectionName(lines[i], name)) {
      if (inSection) {
        sectionEnd = i;
        break;
      }
      inSection = EqualsNoCase(name, section);
      if (inSection) sectionSeen = true;
      continue;
    }
    if (inSection && KeyValue(lines[i], k, v) && EqualsNoCase(k, key)) {
      // k is the key as the file spells it, so that spelling stays when the caller's differs in
      // case.
      if (value) lines[i] = k + "=" + value;
      else lines.erase(lines.begin() + static_cast<long>(i));
      done = true;
    }
  }
  if (!done && value) {
    if (!sectionSeen) {
      lines.push_back(std::string("[") + section + "]");
      lines.push_back(std::string(key) + "=" + value);
    } else {
      // Insert after the section's last non-blank line.
      size_t at = sectionEnd;
      while (at > 0 && Trim(lines[at - 1]).empty()) --at;
      // For the lines "[A]", "x=1", "", "[B]" the section ends at 3 and at steps back to 2, so the
      // new key lands below "x=1" and the blank line still separates the sections. The section's
      // own header stops the walk at the latest.
      lines.insert(lines.begin() + static_cast<long>(at), std::string(key) + "=" + value);
    }
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  // The temporary file lies in the same directory, since rename replaces a file in one step only
  // within a file system.
  std::string temp = file + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // A short write counts as a failure, and fsync puts the text on disk before the rename makes it
  // the real file.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = (::close(fd) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform

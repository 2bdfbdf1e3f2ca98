#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One received chat line taken apart:
//   [":" prefix " "] command [" " firstParam] [" " rest]
// where the prefix reads nick!user@host. A part that is absent (or empty in
// the prefix) has no value.
struct ChatMessage {
  std::string line;
  std::optional<std::string> prefix;
  std::optional<std::string> prefixNick, prefixUser, prefixHost;
  std::string command;
  std::optional<std::string> firstParam;  // only when it does not begin with ":"
  std::optional<std::string> rest;        // keeps a leading ":"
  std::vector<std::string> params;

  // Parses line (length bytes, no line end needed); false for a line with
  // nothing but CR and LF.
  bool Parse(const char* text, size_t length);
  size_t ParamCount() const { return params.size(); }
  // The parameter, or "" past the end.
  const char* Param(size_t i) const { return i < params.size() ? params[i].c_str() : ""; }
};

/*
 * Holds the program's arguments and answers questions about them on demand. Set copies them, and
 * GetOption then rescans the list on each query, so nothing is parsed ahead. Where a value ends
 * depends on the table of known names, which IsOptionArgument consults. A separate helper counts
 * file-name characters and shortens names.
 */
#include "game/CommandLine.h"

#include <cstring>

const char* const CommandLine::kKnownOptions[] = {"map",        "replay",  "roomname", "connectip", "maxplayers",
                                                  "gameport",   "nosound", "sync",     "name",      nullptr};

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsPrefix(char c) { return c == '-' || c == '+' || c == '/'; }

}  // namespace

bool CommandLine::IsOptionArgument(const std::string& arg) {
  if (arg.size() < 2 || !IsPrefix(arg[0])) return false;
  std::string name = Lower(arg.substr(1));
  for (int i = 0; kKnownOptions[i]; ++i)
    if (name == kKnownOptions[i]) return true;
  return false;
}

void CommandLine::Set(int argc, const char* const* argv) {
  args_.clear();
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i] ? argv[i] : "");
}

bool CommandLine::GetOption(const char* name, std::string* value) const {
  std::string wanted = Lower(name);
  for (size_t i = 0; i < args_.size(); ++i) {
    const std::string& arg = args_[i];
    if (arg.size() < 2 || !IsPrefix(arg[0]) || Lower(arg.substr(1)) != wanted) continue;
    if (value) {
      value->clear();
      // Only a known name stops a value: "-map /levels/a" yields "/levels/a", while "-map
      // -nosound" leaves the value empty.
      if (i + 1 < args_.size() && !IsOptionArgument(args_[i + 1])) *value = Lower(args_[i + 1]);
    }
    return true;
  }
  return false;
}

int32_t CountForbiddenNameCharacters(std::u16string& name) {
  if (name.empty()) return 0;
  int32_t count = 0;
  // Characters from 0x80 up become 0x7F, which is not listed; a plain narrowing would turn U+012A
  // into "*".
  for (char16_t c : name)
    if (c != 0 && std::strchr("\"*./:<>?\\|", static_cast<char>(c < 0x80 ? c : 0x7F)) != nullptr) ++count;
  if (name.size() > 50) name.resize(50);
  return count;
}

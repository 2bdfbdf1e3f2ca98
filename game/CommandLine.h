#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The program's arguments as options: an argument that starts with "-", "+" or
// "/" followed by a name the game knows is an option; the argument after it is
// its value unless that argument is itself an option. Names match without regard
// to case; values are lower-cased (ASCII), as the game has always compared them.
class CommandLine {
 public:
  // The options the game reads (each may stand alone or take a value).
  static const char* const kKnownOptions[];

  void Set(int argc, const char* const* argv);
  void Clear() { args_.clear(); }

  // True when the option is present; value (when not null) receives its value,
  // empty when none follows.
  bool GetOption(const char* name, std::string* value) const;

  static bool IsOptionArgument(const std::string& arg);

 private:
  std::vector<std::string> args_;
};

// Number of characters of a name that may not stand in a file name; a name longer
// than 50 characters is cut to 50 (after counting).
int32_t CountForbiddenNameCharacters(std::u16string& name);

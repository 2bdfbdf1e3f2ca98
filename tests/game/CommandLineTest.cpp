#include "game/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vorns");
  CommandLine line;
  line.Set(static_cast<int>(args.size()), args.data());
  return line;
}

}  // namespace

TEST(CommandLine, OptionTable) {
  struct Case {
    std::vector<const char*> args;
    const char* option;
    bool present;
    const char* value;
  };
  const Case cases[] = {
      // A path with spaces and backslashes stays one value; the name is lower-cased.
      {{"-map", "My Maps\\Big Map.ksv", "-name", "Bob"}, "map", true, "my maps\\big map.ksv"},
      {{"-map", "My Maps\\Big Map.ksv", "-name", "Bob"}, "name", true, "bob"},
      // A value with a minus sign is no longer cut there.
      {{"-name", "Jean-Luc"}, "name", true, "jean-luc"},
      // Each of the three prefixes; names match without regard to case.
      {{"/GamePort", "7200"}, "gameport", true, "7200"},
      {{"+NoSound"}, "NoSound", true, ""},
      {{"-SYNC", "5"}, "sync", true, "5"},
      // An option directly followed by another option has no value.
      {{"-map", "-name", "x"}, "map", true, ""},
      // A value that looks like an absolute path is still a value.
      {{"-replay", "/home/me/game.kvp"}, "replay", true, "/home/me/game.kvp"},
      // The key is never found inside a value.
      {{"-name", "-mapper"}, "map", false, ""},
      {{"-name", "xmap"}, "map", false, ""},
      {{}, "map", false, ""},
  };
  for (const Case& c : cases) {
    CommandLine line = Parse(c.args);
    std::string value = "unchanged";
    bool present = line.GetOption(c.option, &value);
    EXPECT_EQ(present, c.present) << c.option;
    if (c.present) {
      EXPECT_EQ(value, c.value) << c.option;
    }
  }
}

TEST(CommandLine, ForbiddenNameCharacters) {
  std::u16string colonStar = u"a:b*c";
  EXPECT_EQ(CountForbiddenNameCharacters(colonStar), 2);
  std::u16string all = u"\"*./:<>?\\|";
  EXPECT_EQ(CountForbiddenNameCharacters(all), 10);
  std::u16string empty;
  EXPECT_EQ(CountForbiddenNameCharacters(empty), 0);
  std::u16string sixty(60, u'a');
  EXPECT_EQ(CountForbiddenNameCharacters(sixty), 0);
  EXPECT_EQ(sixty.size(), 50u);
  std::u16string fifty(50, u'a');
  CountForbiddenNameCharacters(fifty);
  EXPECT_EQ(fifty.size(), 50u);
}

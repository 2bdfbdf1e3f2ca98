// fuzz-foundation-corpus <folder>: writes seed files for the foundation's
// reader fuzz targets into folder/<target>: archives with stored, packed,
// absent and folder-less entries (archive, archivedirectory), stored strings
// and packed name tables (storedstring), and text tables (texttable).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitNameTable.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"

namespace {

// Each 64-byte block has 40 mixed bytes and then 24 equal ones, giving a packer both hard and easy
// data. Byte 9 is 63 ^ 1 = 62, bytes 40 to 63 are 0 and bytes 104 to 127 are 1. Sizes up to 40
// hold only the mixed part.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i % 64 < 40 ? (i * 7) ^ (i >> 3) : i / 64);
  return v;
}

// Returns a copy, since the writer and its buffer end with this call.
std::vector<uint8_t> Stored(const Z_String& s) {
  Z_ByteWriter w;
  s.Save(w);
  return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-foundation-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);

  kit::QvxWriter small;
  // grass.tga is added again under another folder below, so a lookup has to heed the folder as
  // well as the file name.
  small.Add(u"Textures", u"grass.tga", Pattern(300), true);
  small.Add(u"Textures", u"rock.tga", Pattern(40), false);
  small.Add(u"", u"readme.txt", Pattern(5), false);
  small.Add(u"Sounds", u"", {}, false);
  small.AddAbsent();
  small.Add(u"Other", u"grass.tga", Pattern(20), true);
  kit::QvxWriter empty;
  // Both targets take the same bytes: one mounts them as a file, the other reads the directory
  // from memory.
  for (const char* target : {"archive", "archivedirectory"}) {
    WriteSeed(root / target, "small", small.Build());
    WriteSeed(root / target, "empty", empty.Build());
  }

  WriteSeed(root / "storedstring", "empty", Stored(Z_String()));
  WriteSeed(root / "storedstring", "ab", Stored(Z_String(u"ab")));
  WriteSeed(root / "storedstring", "long", Stored(Z_String(std::u16string(40, u'n').c_str())));
  // Written by hand: after the leading 1 comes the length 4, low byte first, then 'a', the two
  // UTF-8 bytes of é and the closing zero.
  WriteSeed(root / "storedstring", "narrow", {1, 4, 0, 0, 0, 'a', 0xC3, 0xA9, 0});
  WriteSeed(root / "storedstring", "names", kit::PackNameTable({u"alpha", u"Beta", u"_under", u"zebra"}));

  // The ids are given out of order.
  WriteSeed(root / "texttable", "three",
      kit::BuildTextTable({{7, u"Seven"}, {3, u"Three"}, {100, u"A hundred \u00e9"}}));
  WriteSeed(root / "texttable", "none", kit::BuildTextTable({}));
  return 0;
}

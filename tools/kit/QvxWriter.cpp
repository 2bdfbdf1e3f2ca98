#include "tools/kit/QvxWriter.h"

#include "tools/kit/KitScreen.h"

#include "tools/kit/KitMap.h"

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitCloth.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitProjectile.h"

#include <StormLib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "foundation/Z_ByteWriter.h"
#include "platform/PackedBlock.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitMovie.h"
#include "tools/kit/KitFontRaster.h"
#include "tools/kit/KitSoundDemo.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/TextTableWriter.h"

namespace kit {
namespace {

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool NameLess(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool NameEqual(const std::u16string& a, const std::u16string& b) {
  return !NameLess(a, b) && !NameLess(b, a);
}

// Sorted, case-insensitively distinct names (the first spelling wins).
std::vector<std::u16string> UniqueSorted(std::vector<std::u16string> names) {
  std::stable_sort(names.begin(), names.end(), NameLess);
  names.erase(std::unique(names.begin(), names.end(), NameEqual), names.end());
  return names;
}

int32_t IndexOf(const std::vector<std::u16string>& sorted, const std::u16string& name) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), name, NameLess);
  return static_cast<int32_t>(it - sorted.begin());
}

const char kBanner[] = "QVX archive written by vorns-kit.\r\n";

}  // namespace

bool Implode(const void* data, uint32_t size, std::vector<uint8_t>& out) {
  // Imploded output of incompressible data is a little larger than its input.
  out.assign(uint64_t(size) + size / 2 + 1024, 0);
  int outSize = static_cast<int>(out.size());
  if (!SCompImplode(out.data(), &outSize, const_cast<void*>(data), static_cast<int>(size)) ||
      outSize <= 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(outSize));
  return true;
}

bool ReferenceExplode(const void* packed, uint32_t packedSize, void* dst, uint32_t capacity,
                      uint32_t& written) {
  int outSize = static_cast<int>(capacity);
  const int ok = SCompExplode(dst, &outSize, const_cast<void*>(packed), static_cast<int>(packedSize));
  written = ok ? static_cast<uint32_t>(outSize) : 0;
  return ok != 0;
}

std::vector<uint8_t> MakeBlock(const void* data, uint32_t size, bool pack) {
  std::vector<uint8_t> packed;
  // A packed size equal to the unpacked size means "stored", so packing has
  // to save at least one byte to be used.
  const bool usePacked = pack && size > 0 && Implode(data, size, packed) && packed.size() < size;
  Z_ByteWriter w;
  w.WriteU32(usePacked ? static_cast<uint32_t>(packed.size()) : size);
  w.WriteU32(size);
  w.WriteU32(platform::Crc32(data, size));
  if (usePacked) {
    w.WriteBytes(packed.data(), packed.size());
  } else {
    w.WriteBytes(data, size);
  }
  return std::move(w.Bytes());
}

std::vector<uint8_t> MakeNameTable(const std::vector<std::u16string>& names) {
  Z_ByteWriter w;
  w.WriteU32(static_cast<uint32_t>(names.size()));
  w.WriteU32(0);
  for (const std::u16string& n : names) {
    w.WriteChar16(n.data(), n.size());
    w.WriteU16(0);
  }
  w.PatchU32(4, static_cast<uint32_t>(w.Size()));
  return std::move(w.Bytes());
}

void SortNames(std::vector<std::u16string>& names) {
  std::stable_sort(names.begin(), names.end(), NameLess);
}

void QvxWriter::Add(const std::u16string& folder, const std::u16string& name,
                    std::vector<uint8_t> data, bool packed) {
  Entry e;
  e.folder = folder;
  e.name = name;
  e.data = std::move(data);
  e.packed = packed && !e.data.empty();
  e.absent = folder.empty() && name.empty();
  entries_.push_back(std::move(e));
}

void QvxWriter::AddAbsent() { Add(u"", u"", {}, false); }

std::vector<uint8_t> QvxWriter::Build(QvxLayout* layoutOut) const {
  std::vector<std::u16string> folders, files;
  for (const Entry& e : entries_) {
    if (!e.folder.empty()) folders.push_back(e.folder);
    if (!e.name.empty()) files.push_back(e.name);
  }
  folders = UniqueSorted(std::move(folders));
  files = UniqueSorted(std::move(files));
  const std::vector<uint8_t> folderTable = MakeNameTable(folders);
  const std::vector<uint8_t> fileTable = MakeNameTable(files);
  const std::vector<uint8_t> folderBlock =
      MakeBlock(folderTable.data(), static_cast<uint32_t>(folderTable.size()), true);
  const std::vector<uint8_t> fileBlock =
      MakeBlock(fileTable.data(), static_cast<uint32_t>(fileTable.size()), true);

  // Entry data blocks, laid out after the directory.
  std::vector<std::vector<uint8_t>> blocks(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.packed) blocks[i] = MakeBlock(e.data.data(), static_cast<uint32_t>(e.data.size()), true);
  }

  QvxLayout layout;
  Z_ByteWriter w;
  w.WriteBytes("ZRVK", 4);
  w.WriteBytes("ZQVX", 4);
  w.WriteF32(1.0f);
  w.WriteBytes(kBanner, sizeof(kBanner) - 1);
  w.WriteU8(0x1A);
  layout.archiveHeaderOffset = w.Size();
  w.WriteU32(6);
  w.WriteU32(static_cast<uint32_t>(entries_.size()));
  w.WriteZeros(16);
  layout.entriesOffset = w.Size();
  const uint64_t directorySize = w.Size() + 40 * uint64_t(entries_.size()) + folderBlock.size() +
                                 fileBlock.size() + 4;
  uint64_t offset = directorySize;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const bool packed = e.packed;
    const uint32_t unpacked = static_cast<uint32_t>(e.data.size());
    const uint32_t stored =
        packed ? static_cast<uint32_t>(blocks[i].size() - 12) : unpacked;  // bytes after the header
    w.WriteU32(packed ? 1 : 0);
    w.WriteI32(e.folder.empty() ? -1 : IndexOf(folders, e.folder));
    w.WriteI32(e.name.empty() ? -1 : IndexOf(files, e.name));
    w.WriteU32(0);
    w.WriteU32(unpacked);
    w.WriteU32(stored);
    w.WriteU64(offset);
    w.WriteU64(0);
    layout.entryOffsets.push_back(offset);
    offset += packed ? blocks[i].size() : e.data.size();
  }
  layout.folderBlockOffset = w.Size();
  w.WriteBytes(folderBlock.data(), folderBlock.size());
  layout.fileBlockOffset = w.Size();
  w.WriteBytes(fileBlock.data(), fileBlock.size());
  layout.trailerOffset = w.Size();
  w.WriteU32(0);
  layout.dataOffset = w.Size();
  w.Bytes().reserve(offset);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.packed) {
      w.WriteBytes(blocks[i].data(), blocks[i].size());
    } else {
      w.WriteBytes(e.data.data(), e.data.size());
    }
  }
  if (layoutOut) *layoutOut = std::move(layout);
  return std::move(w.Bytes());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool QvxWriter::WriteFile(const std::string& path, std::string& error) const {
  return WriteBytes(path, Build(), error);
}

bool WriteDemoArchives(const std::string& folder, std::string& error) {
  // The archives the game mounts at start-up, in its order.
  static const char* const kArchives[] = {
      "Levels",      "Models",       "Skeletons",  "Meshes",       "Weights",
      "Effects",     "Textures",     "Materials",  "TerrainSets",  "Cursors",
      "Cloths",      "Fonts",        "UVAs",       "TextureAnimations", "Screens",
      "Text",        "Projectiles",  "SoundEffects", "SpeechFX",   "MeshPathLookups",
      "Dialogue",    "Music",        "Movies"};
  const std::filesystem::path dir = std::filesystem::path(folder) / "Archives";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  for (const char* name : kArchives) {
    QvxWriter writer;
    const std::string archive(name);
    if (archive == "Text") {
      // One small interface table as entry 0.
      writer.Add(u"", u"Interface.txt",
                 BuildTextTable({{1, u"Vorns"}, {2, u"Start"}, {3, u"Quit"}, {5999, u"QuickSave"}}), true);
      // The subtitles of the two demo dialogue actors, keyed by line.
      writer.Add(u"", u"DialogueActor0.txt",
                 BuildTextTable({{1, u"Scouts report movement to the north."}}), true);
      writer.Add(u"", u"DialogueActor1.txt",
                 BuildTextTable({{1, u"Then we march at dawn."}, {3, u"Hold your ground!"}}), true);
      // The front end's menu texts: a table of an id other than 0, which alone carries tooltips.
      writer.Add(u"", u"Menu.txt", BuildDemoMenuTexts(), true);
    } else if (archive == "Cloths") {
      writer.Add(u"", u"Banner.cloth", BuildDemoCloth(), true);
    } else if (archive == "Textures") {
      AddDemoTextures(writer);
    } else if (archive == "Effects") {
      AddDemoEffects(writer);
    } else if (archive == "Projectiles") {
      const char16_t* const names[] = {u"Arrow.proj", u"FireBolt.proj", u"Stone.proj",
                                       u"Homing.proj", u"HalfCircle.proj", u"GroundRunner.proj"};
      const std::vector<ProjectileDesc> projectiles = DemoProjectiles();
      for (size_t i = 0; i < projectiles.size(); ++i) writer.Add(u"", names[i], BuildProjectile(projectiles[i]), true);
    } else if (archive == "Fonts") {
      if (!AddDemoFonts(writer, error)) return false;
    } else if (archive == "Screens") {
      AddDemoScreens(writer);
    } else if (archive == "Cursors") {
      AddDemoCursors(writer);
    } else if (archive == "UVAs") {
      AddDemoUVAnimations(writer);
    } else if (archive == "TextureAnimations") {
      AddDemoTextureAnimations(writer);
    } else if (archive == "Materials") {
      AddDemoMaterials(writer);
    } else if (archive == "Movies") {
      if (!AddDemoMovies(writer, error)) return false;
    } else if (archive == "Models") {
      const char16_t* const names[] = {u"unit.zmd", u"building.zmd", u"tree.zmd", u"banner.zmd", u"bridge.zmd"};
      const std::vector<std::vector<uint8_t>> models = ModelDemoDefinitions();
      for (size_t i = 0; i < models.size(); ++i) writer.Add(u"Models", names[i], models[i], true);
      // After the definitions, so that the model ids stay their entry numbers.
      for (const auto& [name, bytes] : ModelDemoRouteTables()) writer.Add(u"Models", name, bytes, true);
    } else if (archive == "Levels") {
      writer.Add(u"Levels", u"Demo.ksv", BuildDemoMap(), true);
    } else if (archive == "TerrainSets") {
      writer.Add(u"TerrainSets", u"Demo.tset", BuildTerrainSet(DemoTerrainSet()), true);
    } else if (AddDemoSounds(archive, writer)) {
      // The sound archives hold sounds only.
    } else {
      const std::string note = "Demo content of the " + archive + " archive.\n";
      writer.Add(u"", u"readme.txt", std::vector<uint8_t>(note.begin(), note.end()), false);
    }
    if (!writer.WriteFile((dir / (archive + ".QVX")).string(), error)) return false;
  }
  return true;
}

}  // namespace kit

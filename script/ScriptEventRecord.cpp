/*
 * Keeps an event type with its packed argument words and carries both through a save. Words enter
 * from an argument packer or a saved stream, each replacing whatever the record held. After a
 * load, the first word may still hold a handle from the saved battle, so it is looked up again
 * through a resolver shared by all records.
 */
#include "script/ScriptEventRecord.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "script/ScriptArgumentPacker.h"

// The removed flag is left as it is, so a record marked during a list walk stays marked.
void ScriptEventRecord::Reset() {
  words.reset();
  type = kScriptEventNone;
  length = 0;
  owner = nullptr;
}

// The owner is cleared here too, so set it after this call.
void ScriptEventRecord::Fill(uint32_t eventType, ScriptArgumentPacker& packer) {
  Reset();
  type = eventType;
  length = packer.WriteLength();
  if (length) {
    words = std::make_unique<uint32_t[]>(length / 4);
    std::memcpy(words.get(), packer.Words(), length);
  }
  // Must follow the copy, which still reads the packer's words and length.
  packer.Reset();
}

// Neither owner nor removed is written; whoever loads the record has to supply the owner.
void ScriptEventRecord::Save(Z_ByteWriter& out) const {
  out.WriteU32(kSaveVersion);
  out.WriteU32(type);
  out.WriteU32(length);
  for (uint32_t i = 0; i < length / 4; ++i) out.WriteU32(words[i]);
}

bool ScriptEventRecord::Load(Z_ByteReader& in) {
  Reset();
  uint32_t version = 0, savedType = 0, savedLength = 0;
  // Every check comes before the allocation, so a bad length can't size the array. A length of 12
  // passes and gives three words; 10 fails as not whole words.
  if (!in.ReadU32(version) || version != kSaveVersion || !in.ReadU32(savedType) || savedType > kScriptEventNone ||
      !in.ReadU32(savedLength) || savedLength % 4 != 0 || savedLength > kMaxLength || !in.CanRead(savedLength))
    return false;
  if (savedLength) {
    words = std::make_unique<uint32_t[]>(savedLength / 4);
    for (uint32_t i = 0; i < savedLength / 4; ++i) in.ReadU32(words[i]);
  }
  type = savedType;
  length = savedLength;
  // Needs type, length and words already set, since it picks the lookup by type.
  FixHandles(Resolver());
  return true;
}

namespace {

enum class WordKind : uint8_t { None, Unit, Building, Object };

// The object the first word of a record names, by its type.
WordKind FirstWordKind(uint32_t type) {
  switch (type) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 10: case 25: case 37: case 38: case 42: case 52: case 65:
      return WordKind::Unit;
    case 11: case 12: case 13: case 14: case 15: case 21: case 26: case 36: case 48: case 49:
      return WordKind::Building;
    case 47: case 57:
      return WordKind::Object;
    default:
      return WordKind::None;
  }
}

// A live object of the kind: its handle as it stands now.
bool LiveOfKind(uint32_t word, uint32_t kind, uint32_t& current) {
  if (object_handle::KindOf(word) != kind) return false;
  const SceneObject* o = FindObjectByHandle(word);
  if (o) current = o->GetHandle();
  return o != nullptr;
}
bool LiveUnit(uint32_t word, uint32_t& current) { return LiveOfKind(word, object_handle::kUnit, current); }
bool LiveBuilding(uint32_t word, uint32_t& current) { return LiveOfKind(word, object_handle::kBuilding, current); }
bool LiveObject(uint32_t word, uint32_t& current) { return LiveOfKind(word, object_handle::kMapObject, current); }

ScriptHandleResolver& InstalledResolver() {
  static ScriptHandleResolver resolver{&LiveUnit, &LiveBuilding, &LiveObject};
  return resolver;
}

}  // namespace

void ScriptEventRecord::FixHandles(const ScriptHandleResolver& resolver) {
  if (length < 4 || !words) return;
  bool (*lookup)(uint32_t, uint32_t&) = nullptr;
  switch (FirstWordKind(type)) {
    case WordKind::Unit: lookup = resolver.unit; break;
    case WordKind::Building: lookup = resolver.building; break;
    case WordKind::Object: lookup = resolver.object; break;
    case WordKind::None: return;
  }
  uint32_t current = 0;
  // When no live object answers, the saved word stays unchanged.
  if (lookup && lookup(words[0], current)) words[0] = current;
}

void ScriptEventRecord::InstallResolver(const ScriptHandleResolver& resolver) {
  // One lookup is enough to install the resolver; kinds whose lookup is null then keep their saved
  // words.
  const bool any = resolver.unit || resolver.building || resolver.object;
  InstalledResolver() = any ? resolver : ScriptHandleResolver{&LiveUnit, &LiveBuilding, &LiveObject};
}

const ScriptHandleResolver& ScriptEventRecord::Resolver() { return InstalledResolver(); }

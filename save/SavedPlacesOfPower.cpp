// Saving and restoring the places of power and the technique grants.
#include "save/SavedPlacesOfPower.h"

#include <vector>

#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/TechniqueManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {

// Saves the places of power and the technique grants, one list after the other, and restores them
// by pool index. Parse reads both lists into static scratch, each under its own version word, and
// sets the present flag only when both have passed. Restore empties or initialises the place
// manager, refills it from the scratch, then does the same for the grants. It returns false at
// once if no successful Parse came before it, and Discard drops the scratch.
constexpr uint32_t kPlaces = PlaceOfPowerManager::kPoolSize;
constexpr uint32_t kGrants = TechniqueManager::kPoolSize;
// The smallest records after their stored ids.
constexpr uint64_t kMinPlaceBytes = 4 * 7;
// Three words follow the stored id: the technique, the record's own id and the player. A version 1
// record also carries a list, so this is its lower bound.
constexpr uint64_t kTechniqueBytes = 4 * 3;

struct ParsedPlace {
  uint32_t id = 0;
  int32_t type = -1;
  ObjectHandle object = object_handle::kNone, building = object_handle::kNone;
  int32_t owner = -1;
  uint32_t lastPayment = 0;
  std::vector<ObjectHandle> units;
  uint32_t paymentStarted = 0;
};

struct ParsedGrant {
  uint32_t id = 0;
  int32_t technique = -1, player = -1;
};

struct Parsed {
  bool present = false;
  std::vector<ParsedPlace> places;
  std::vector<ParsedGrant> grants;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

// Reads the place records in the order Write stores them. The type is not judged here; Restore
// finds out whether it has a record when it sets it.
bool ParsePlaces(Z_ByteReader& in, uint32_t version, std::vector<ParsedPlace>& out) {
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  // Each place needs at least 32 bytes, its 4-byte id and seven more words, so 10 places need 320
  // bytes left. The last word of version 2 is not counted, because version 1 lacks it.
  if (!in.CanRead(n, 4 + kMinPlaceBytes)) return Fails("the place-of-power count is beyond the bytes left");
  if (n > kPlaces) return Fails("more places of power than the pool holds");
  bool seen[kPlaces] = {};
  out.resize(n);
  for (ParsedPlace& p : out) {
    uint32_t ownId = 0, count = 0;
    if (!in.ReadU32(p.id) || !in.ReadI32(p.type) || !in.ReadU32(ownId) || !in.ReadU32(p.object) ||
        !in.ReadU32(p.building) || !in.ReadI32(p.owner) || !in.ReadU32(p.lastPayment) || !in.ReadU32(count))
      return false;
    // The id must be known to lie inside the pool before it indexes seen.
    if (p.id >= kPlaces) return Fails("a place-of-power id is past the pool");
    if (seen[p.id]) return Fails("a place-of-power id is stored twice");
    seen[p.id] = true;
    if (ownId != p.id) return Fails("a place of power's own id differs from its stored id");
    if (p.owner < -1 || p.owner > 9) return Fails("a place of power's owner is outside -1..9");
    if (!in.CanRead(count, 4)) return Fails("a place of power's unit count is beyond the bytes left");
    p.units.resize(count);
    for (ObjectHandle& h : p.units)
      if (!in.ReadU32(h)) return false;
    // A version 1 place has no such word and keeps 0, which Restore turns into false.
    if (version >= 2 && !in.ReadU32(p.paymentStarted)) return false;
  }
  return in.Ok();
}

bool ParseGrants(Z_ByteReader& in, uint32_t version, std::vector<ParsedGrant>& out) {
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (!in.CanRead(n, 4 + kTechniqueBytes)) return Fails("the technique count is beyond the bytes left");
  if (n > kGrants) return Fails("more techniques than the pool holds");
  std::vector<uint8_t> seen(kGrants, 0);
  out.resize(n);
  for (ParsedGrant& g : out) {
    uint32_t ownId = 0;
    if (!in.ReadU32(g.id) || !in.ReadI32(g.technique) || !in.ReadU32(ownId) || !in.ReadI32(g.player)) return false;
    if (g.id >= kGrants) return Fails("a technique id is past the pool");
    // The increment yields the old value, so the first use of an id gives 0 and passes, and the
    // second gives 1 and fails.
    if (seen[g.id]++) return Fails("a technique id is stored twice");
    if (ownId != g.id) return Fails("a technique's own id differs from its stored id");
    if (g.player < 0 || g.player > 9) return Fails("a technique's player is outside 0..9");
    if (version < 2) {
      // The old list, read and dropped.
      uint32_t count = 0;
      if (!in.ReadU32(count)) return false;
      if (!in.CanRead(count, 4)) return Fails("a technique's old list is beyond the bytes left");
      // The count is widened before it is multiplied: in 32 bits, 0x40000000 times 4 would wrap to
      // 0 and skip nothing. The skip is needed to bring the reader to the next grant.
      if (!in.Skip(uint64_t(count) * 4)) return false;
    }
  }
  return in.Ok();
}

}  // namespace

void SavedPlacesOfPower::Write(Z_ByteWriter& out) {
  const bool places = PlaceOfPowerManager::IsInitialised();
  // With no manager the count is 0 and the loop below starts from null, so the two agree.
  out.WriteU32(places ? PlaceOfPowerManager::ActiveCount() : 0);
  for (PlaceOfPower* p = places ? PlaceOfPowerManager::First() : nullptr; p; p = PlaceOfPowerManager::Next(p)) {
    out.WriteU32(uint32_t(p->index));
    out.WriteI32(p->type);
    // The index is repeated as the record's own id, which ParsePlaces compares with the first one.
    out.WriteU32(uint32_t(p->index));
    out.WriteU32(p->object);
    out.WriteU32(p->building);
    out.WriteI32(p->owner);
    out.WriteU32(p->lastPayment);
    out.WriteU32(p->affectedUnits.Count());
    // The list holds unit pointers, which mean nothing in a later run, so each unit's handle is
    // stored instead.
    for (auto* n = p->affectedUnits.Head(); n; n = n->next) out.WriteU32(ObjectHandle(n->value->GetHandle()));
    out.WriteU32(p->paymentStarted ? 1 : 0);
  }
  const std::vector<TechniqueManager::GrantView> grants = TechniqueManager::ActiveGrants();
  out.WriteU32(uint32_t(grants.size()));
  for (const TechniqueManager::GrantView& g : grants) {
    out.WriteU32(uint32_t(g.index));
    out.WriteI32(g.technique);
    out.WriteU32(uint32_t(g.index));
    out.WriteI32(g.player);
  }
}

bool SavedPlacesOfPower::Parse(Z_ByteReader& in) {
  Discard();
  Parsed& p = P();
  const uint32_t placeVersion = SaveGameHeader::Word(kPlaceWord);
  const uint32_t techniqueVersion = SaveGameHeader::Word(kTechniqueWord);
  if (placeVersion < 1 || placeVersion > kPlaceVersion) return Fails("the place-of-power version is not 1..2");
  if (techniqueVersion < 1 || techniqueVersion > kTechniqueVersion) return Fails("the technique version is not 1..2");
  // The places must be parsed first, since the grants follow them in the same stream.
  if (!ParsePlaces(in, placeVersion, p.places) || !ParseGrants(in, techniqueVersion, p.grants)) return false;
  p.present = true;
  return true;
}

bool SavedPlacesOfPower::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  // Either branch is there to give the loop below a pool with its slots free, since it takes each
  // place at its exact index and fails if that slot is in use.
  if (PlaceOfPowerManager::IsInitialised())
    PlaceOfPowerManager::Reset();
  else if (!PlaceOfPowerManager::Init())
    return false;
  for (const ParsedPlace& s : p.places) {
    PlaceOfPower* place = PlaceOfPowerManager::TakeByIndex(int32_t(s.id));
    if (!place) return Fails("a place of power's slot in the pool is taken");
    if (!PlaceOfPowerManager::SetTypeAfterLoad(*place, s.type)) return Fails("a place of power's type has no record");
    place->object = s.object;
    place->building = s.building;
    place->owner = s.owner;
    place->lastPayment = s.lastPayment;
    place->paymentStarted = s.paymentStarted != 0;
    // By slot, without a liveness test: the units come back after this block.
    for (ObjectHandle h : s.units)
      if (Unit* u = GetUnitSlotByHandle(h); u && object_handle::SlotOf(h) < PlaceOfPower::kUnitSlots) {
        place->affectedUnits.Add(u);
        // The pointer list and this array are filled together; the array keeps the full handle
        // under the slot number, beside the pointer to that slot.
        place->affectedHandles[object_handle::SlotOf(h)] = h;
      }
  }
  if (!TechniqueManager::IsInitialised() && !TechniqueManager::Init()) return false;
  // Grants left from before the load are returned first, so that the stored indices can be taken.
  TechniqueManager::ReturnAllGrants();
  for (const ParsedGrant& g : p.grants)
    if (!TechniqueManager::TakeGrantAtIndex(int32_t(g.id), g.technique, g.player))
      return Fails("a technique's type has no record");
  return true;
}

void SavedPlacesOfPower::Discard() { P() = Parsed{}; }

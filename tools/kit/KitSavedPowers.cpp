/*
 * Builds the saved-game block for gear instances, gear slots, magic radii, places of power,
 * techniques, spells, deferred events and wipes. PowersBlock writes these sections in a fixed
 * order, handing the longer records to helpers and embedding the bytes of DecalBlock and
 * EventQueueRecord. Several sections have their own version, which adds or removes fields but is
 * not written in the block. AddPowersBlock is therefore the usual way in: it copies those versions
 * into the table words, decides from the save version whether wipes are written, and stores the
 * result.
 */
#include "tools/kit/KitSavedPowers.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

// Writes a bit set that is full except for the listed bits: the number of set bits, the number of
// bits, then the words. For 61 bits with 3 and 40 cleared it writes 59, 61, 0xFFFFFFF7 and
// 0x1FFFFEFF. Bits past the end of the last word's share stay 0.
void WriteBits(Z_ByteWriter& out, uint32_t bits, const std::vector<uint32_t>& cleared) {
  std::vector<uint32_t> words((bits + 31) / 32, 0);
  for (uint32_t i = 0; i < bits; ++i) words[i / 32] |= 1u << (i % 32);
  for (uint32_t c : cleared)
    if (c < bits) words[c / 32] &= ~(1u << (c % 32));
  // Counted from the finished words rather than taken as bits minus the list's size, because the
  // list may name a bit twice or one out of range.
  uint32_t set = 0;
  for (uint32_t i = 0; i < bits; ++i) set += (words[i / 32] >> (i % 32)) & 1u;
  out.WriteU32(set);
  out.WriteU32(bits);
  for (uint32_t w : words) out.WriteU32(w);
}

// Turns a mask of wanted bits into the list of unwanted ones that WriteBits takes. With 5 bits and
// mask 0x16, bits 0 and 3 are cleared, and 3, 5, 0x16 are written.
void WriteMask(Z_ByteWriter& out, uint32_t bits, uint32_t mask) {
  std::vector<uint32_t> cleared;
  // A mask describes only the first 32 bits; higher ones come out clear. The test for 32 must come
  // first, since shifting by 32 or more is undefined.
  for (uint32_t i = 0; i < bits; ++i)
    if (i >= 32 || !((mask >> i) & 1u)) cleared.push_back(i);
  WriteBits(out, bits, cleared);
}

void WriteSpell(Z_ByteWriter& out, uint32_t version, const GlobalSpellDesc& s) {
  out.WriteU32(s.id);
  // The id is stored twice, as the key and inside the record. A negative ownId repeats the key;
  // any other value makes the two disagree. The other keyed records in this block follow the same
  // rule.
  out.WriteU32(s.ownId < 0 ? s.id : uint32_t(s.ownId));
  out.WriteU32(s.startTime);
  out.WriteI32(s.type);
  out.WriteU8(s.running);
  out.WriteU8(s.recastableNow);
  for (float f : s.point) out.WriteF32(f);
  out.WriteI32(s.caster);
  out.WriteU8(s.tickWork);
  out.WriteI32(s.gearInstance);
  out.WriteU32(s.targetUnit);
  out.WriteU32(s.created);
  out.WriteU32(s.remaining);
  out.WriteU32(s.decal);
  // An exact match on purpose: the step list exists in version 2 alone. Version 1 ends before it,
  // and version 3 goes straight to the timing fields and then adds the rocks.
  if (version == 2) {
    out.WriteU32(uint32_t(s.oldSteps.size()));
    for (uint32_t w : s.oldSteps) out.WriteU32(w);
  }
  if (version >= 2) {
    out.WriteU8(s.timed);
    out.WriteU32(s.lastTick);
  }
  if (version >= 3) {
    out.WriteU32(s.rockCount < 0 ? uint32_t(s.rocks.size()) : uint32_t(s.rockCount));
    for (const SpellRockDesc& r : s.rocks) {
      out.WriteU32(r.object);
      out.WriteF32(r.height);
      out.WriteF32(r.heightCopy);
      for (float f : r.orbit) out.WriteF32(f);
      for (float f : r.display) out.WriteF32(f);
      out.WriteU8(r.rising);
      out.WriteU8(r.risingCopy);
      out.WriteF32(r.speed);
    }
    out.WriteU32(s.lastFrame);
    out.WriteF32(s.minimumHeight);
    out.WriteF32(s.maximumHeight);
    out.WriteU8(s.bobbing);
  }
}

void WriteEvent(Z_ByteWriter& out, uint32_t queueVersion, uint32_t eventVersion, const DeferredEventDesc& e) {
  out.WriteU32(e.id);
  out.WriteU32(e.ownId < 0 ? e.id : uint32_t(e.ownId));
  out.WriteU32(e.dueTime);
  out.WriteU32(e.type);
  out.WriteU32(e.unit);
  out.WriteI32(e.animation);
  // The first queue version stores option as a full word and stops after volume. The event version
  // has no effect on this branch, so player is never written there.
  if (queueVersion == 1) {
    out.WriteU32(e.option);
    out.WriteI32(e.sound);
    out.WriteI32(e.speechEvent);
    out.WriteI32(e.effect);
    out.WriteF32(e.volume);
    return;
  }
  // From here on option takes one byte, so the later fields sit three bytes earlier than in the
  // first form.
  out.WriteU8(e.option);
  out.WriteI32(e.sound);
  out.WriteI32(e.speechEvent);
  out.WriteI32(e.effect);
  out.WriteF32(e.volume);
  for (float f : e.position) out.WriteF32(f);
  out.WriteI32(e.channel);
  out.WriteU8(e.pending);
  if (eventVersion >= 2) out.WriteI32(e.player);
}

void WriteInstance(Z_ByteWriter& out, uint32_t version, const GearInstanceDesc& g) {
  out.WriteU32(g.id);
  out.WriteI32(g.definition);
  out.WriteU32(g.ownId < 0 ? g.id : uint32_t(g.ownId));
  out.WriteU8(g.active);
  for (uint32_t h : g.owner) out.WriteU32(h);
  out.WriteU8(g.ownedByLocation);
  for (float f : g.ownerLocation) out.WriteF32(f);
  for (uint32_t h : g.target) out.WriteU32(h);
  out.WriteU8(g.hasTargetLocation);
  for (float f : g.targetLocation) out.WriteF32(f);
  // The entry set goes out with each of its bits set; a description can choose its length but not
  // clear single entries.
  WriteBits(out, g.entryBits, {});
  for (const GearInstanceDesc::Timer& t : g.timers) {
    out.WriteU32(t.start);
    out.WriteU32(t.interval);
    out.WriteU8(t.running);
  }
  out.WriteI32(g.parent);
  out.WriteU32(g.childCount < 0 ? uint32_t(g.children.size()) : uint32_t(g.childCount));
  for (uint32_t c : g.children) out.WriteU32(c);
  for (uint32_t w : g.six) out.WriteU32(w);
  out.WriteU32(uint32_t(g.affected.size()));
  for (uint32_t h : g.affected) out.WriteU32(h);
  out.WriteU8(g.ready);
  // Version 2 adds the four recharge fields and version 3 one more byte behind them, so a version
  // 3 record holds both parts.
  if (version >= 2) {
    out.WriteU8(g.recharging);
    out.WriteU32(g.rechargeTime);
    out.WriteF32(g.charge);
    out.WriteF32(g.chargeRate);
  }
  if (version >= 3) out.WriteU8(g.recycle);
}

}  // namespace

std::vector<uint8_t> PowersBlock(const PowersBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(d.instanceCount < 0 ? uint32_t(d.instances.size()) : uint32_t(d.instanceCount));
  for (const GearInstanceDesc& g : d.instances) WriteInstance(out, d.instanceVersion, g);
  out.WriteU32(d.slotCount < 0 ? uint32_t(d.slots.size()) : uint32_t(d.slotCount));
  for (const GearSlotDesc& s : d.slots) {
    out.WriteU32(s.id);
    out.WriteI32(s.type);
    out.WriteU32(s.ownId < 0 ? s.id : uint32_t(s.ownId));
    out.WriteU32(s.carrier);
    out.WriteU8(s.spare);
    out.WriteI32(s.instance);
    out.WriteU8(s.ready);
  }
  // The list names the types that are off, so an empty one writes 61 set bits in two words.
  WriteBits(out, 61, d.disabledTypes);
  const std::vector<uint8_t> decals = DecalBlock(d.markerDecals);
  out.WriteBytes(decals.data(), decals.size());
  out.WriteI32(d.marker);
  out.WriteI32(d.currentSlot);
  out.WriteU8(d.visible);
  out.WriteU32(d.radiusCount < 0 ? uint32_t(d.radii.size()) : uint32_t(d.radiusCount));
  for (const MagicRadiusDesc& r : d.radii) {
    out.WriteU32(r.id);
    out.WriteU32(r.ownId < 0 ? r.id : uint32_t(r.ownId));
    out.WriteI32(r.kind);
    out.WriteI32(r.player);
    for (float f : r.centre) out.WriteF32(f);
    for (float f : r.radii) out.WriteF32(f);
    out.WriteU32(r.startTime);
    out.WriteU32(r.duration);
    for (uint8_t b : r.shape) out.WriteU8(b);
    for (float f : r.current) out.WriteF32(f);
    for (uint8_t b : r.reaches) out.WriteU8(b);
    out.WriteU32(r.unitCount < 0 ? uint32_t(r.units.size()) : uint32_t(r.unitCount));
    for (uint32_t h : r.units) out.WriteU32(h);
    // Unlike the units above, these two lists have no forced count, so their counts always match.
    for (const std::vector<uint32_t>* list : {&r.buildings, &r.objects}) {
      out.WriteU32(uint32_t(list->size()));
      for (uint32_t h : *list) out.WriteU32(h);
    }
    for (uint8_t b : r.relations) out.WriteU8(b);
    // Three full sets with fixed lengths, taking 3, 2 and 18 words. Their sizes are part of the
    // layout and can't be set from the description.
    for (uint32_t bits : {85u, 41u, 566u}) WriteBits(out, bits, {});
    for (float f : r.knockAndDamage) out.WriteF32(f);
    if (d.radiusVersion >= 2) out.WriteU8(r.noGibbing);
  }
  out.WriteU32(d.placeCount < 0 ? uint32_t(d.places.size()) : uint32_t(d.placeCount));
  for (const PlaceOfPowerDesc& p : d.places) {
    out.WriteU32(p.id);
    out.WriteI32(p.type);
    out.WriteU32(p.ownId < 0 ? p.id : uint32_t(p.ownId));
    out.WriteU32(p.object);
    out.WriteU32(p.building);
    out.WriteI32(p.owner);
    out.WriteU32(p.lastPayment);
    out.WriteU32(p.unitCount < 0 ? uint32_t(p.units.size()) : uint32_t(p.unitCount));
    for (uint32_t h : p.units) out.WriteU32(h);
    if (d.placeVersion >= 2) out.WriteU32(p.paymentStarted);
  }
  out.WriteU32(d.techniqueCount < 0 ? uint32_t(d.techniques.size()) : uint32_t(d.techniqueCount));
  for (const TechniqueGrantDesc& t : d.techniques) {
    out.WriteU32(t.id);
    out.WriteI32(t.technique);
    out.WriteU32(t.ownId < 0 ? t.id : uint32_t(t.ownId));
    out.WriteI32(t.player);
    // The condition is reversed compared with the other sections: the list belongs to the older
    // version and disappears from version 2 on.
    if (d.techniqueVersion < 2) {
      out.WriteU32(uint32_t(t.oldList.size()));
      for (uint32_t w : t.oldList) out.WriteU32(w);
    }
  }
  out.WriteU32(d.spellCount < 0 ? uint32_t(d.spells.size()) : uint32_t(d.spellCount));
  for (const GlobalSpellDesc& s : d.spells) WriteSpell(out, d.spellVersion, s);
  const SpellPlayersDesc& p = d.spellPlayers;
  // No player count is written. The loop runs over freeToCast and uses the same index for allowed,
  // so allowed needs at least as many entries.
  for (size_t i = 0; i < p.freeToCast.size(); ++i) {
    out.WriteU8(p.freeToCast[i]);
    WriteMask(out, p.setBits, p.allowed[i]);
  }
  if (d.spellManagerVersion >= 2) out.WriteU8(p.enabled);
  // The castable masks form a separate run behind the enabled byte instead of joining each
  // player's allowed mask, so the two loops can't be merged.
  if (d.spellManagerVersion >= 3)
    for (uint32_t mask : p.castable) WriteMask(out, p.setBits, mask);
  const std::vector<uint8_t> events = EventQueueRecord(d.queueVersion, d.eventVersion, d.events, d.eventCount);
  out.WriteBytes(events.data(), events.size());
  // The closing wipeTime belongs to this part too: without wipes the block ends right after the
  // events, while an empty wipe list still writes a zero count and the time.
  if (d.withWipes) {
    out.WriteU32(d.wipeCount < 0 ? uint32_t(d.wipes.size()) : uint32_t(d.wipeCount));
    for (const GearWipeDesc& w : d.wipes) {
      out.WriteI32(w.key);
      out.WriteI32(w.ownKey < 0 ? w.key : int32_t(w.ownKey));
      for (float f : w.place) out.WriteF32(f);
      out.WriteI32(w.picture);
      out.WriteU32(w.colour);
      out.WriteU32(w.durationMs);
      out.WriteF32(w.speed);
      out.WriteI32(w.gearSlot);
      out.WriteF32(w.progress);
    }
    out.WriteU32(d.wipeTime);
  }
  return out.Bytes();
}

// Kept apart from PowersBlock so that a queue can be written alone. Neither version is stored in
// the result, so the reader has to be told both.
std::vector<uint8_t> EventQueueRecord(uint32_t queueVersion, uint32_t eventVersion,
                                      const std::vector<DeferredEventDesc>& events, int64_t count) {
  Z_ByteWriter out;
  out.WriteU32(count < 0 ? uint32_t(events.size()) : uint32_t(count));
  for (const DeferredEventDesc& e : events) WriteEvent(out, queueVersion, eventVersion, e);
  return out.Bytes();
}

// Set d.saveVersion before calling, as it is read here and a later change would not alter the
// stored block.
void AddPowersBlock(SavedGameDesc& d, const PowersBlockDesc& powers) {
  d.tableWords[119] = powers.instanceVersion;
  d.tableWords[115] = powers.radiusVersion;
  d.tableWords[117] = powers.placeVersion;
  d.tableWords[121] = powers.techniqueVersion;
  d.tableWords[113] = powers.spellVersion;
  d.tableWords[114] = powers.spellManagerVersion;
  d.tableWords[4] = powers.queueVersion;
  d.tableWords[5] = powers.eventVersion;
  PowersBlockDesc written = powers;
  // Overrides the caller's withWipes: at save version 2 the wipes are dropped even if given, at 3
  // they are written even if the flag was off. The change is made on a copy because powers is
  // const.
  written.withWipes = d.saveVersion >= 3;
  d.blocks[9] = PowersBlock(written);
}

}  // namespace kit

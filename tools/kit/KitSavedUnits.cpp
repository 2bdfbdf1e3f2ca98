/*
 * Serialises one unit of a saved game into a flat byte record, whose sections are numbered 0 to 20
 * by the comments in UnitRecord. The description supplies the values a caller may vary, and fixed
 * values fill the rest. The small helpers all append to the same writer, so the order of calls is
 * the layout. The unit version switches most optional fields, while separate motion and movement
 * versions switch those of section 1. No section length is written, so one field too many or too
 * few shifts everything behind it.
 */
#include "tools/kit/KitSavedUnits.h"

#include <cstddef>

#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

// A negative count stands for the list's real size. A given one replaces only the number written,
// as the callers still write exactly the elements in the list.
uint32_t UnitRecordCount(int64_t given, size_t size) { return given < 0 ? uint32_t(size) : uint32_t(given); }

void UnitRecordVector(Z_ByteWriter& out, const std::array<float, 4>& v) {
  for (float f : v) out.WriteF32(f);
}
void UnitRecordPoint(Z_ByteWriter& out) { UnitRecordVector(out, {0, 0, 0, 1}); }
void UnitRecordIdentity(Z_ByteWriter& out) { UnitRecordVector(out, {1, 0, 0, 0}); }
// A bit array of `bits` bits, none set.
void UnitRecordBits(Z_ByteWriter& out, uint32_t bits) {
  // The layout is a zero word, the bit count, then the data rounded up to whole words: 70 bits
  // take three data words, 10 bits take one and 0 bits none.
  out.WriteU32(0);
  out.WriteU32(bits);
  for (uint32_t w = 0; w < (bits + 31) / 32; ++w) out.WriteU32(0);
}
void UnitRecordWords(Z_ByteWriter& out, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) out.WriteU32(w);
}
void UnitRecordFlags(Z_ByteWriter& out, int n) {
  for (int i = 0; i < n; ++i) out.WriteU8(0);
}

// Called twice in a row with the same version, so a motion version of 2 or more adds one byte to
// each of the two parts.
void UnitRecordMotion(Z_ByteWriter& out, uint32_t version) {
  UnitRecordPoint(out);
  UnitRecordPoint(out);
  UnitRecordWords(out, {0, 0, 0, 0, 0, 0});
  if (version >= 2) out.WriteU8(0);
}

// A blank model instance's stored form (version 2).
void UnitRecordModel(Z_ByteWriter& out) {
  // The model form carries its own version here, independent of the unit's version.
  out.WriteU32(2);
  UnitRecordFlags(out, 7);
  out.WriteF32(0.0f);
  UnitRecordWords(out, {0, 0});
  out.WriteI32(-1);
  out.WriteI32(-1);
  out.WriteF32(1.0f);
  out.WriteF32(0.0f);
  UnitRecordFlags(out, 2);
  // Three bit arrays of length 0, each still taking its two leading words.
  for (int k = 0; k < 3; ++k) UnitRecordBits(out, 0);
  UnitRecordIdentity(out);
  UnitRecordPoint(out);
  UnitRecordVector(out, {1, 1, 1, 1});
}

}  // namespace

std::vector<uint8_t> UnitRecord(const UnitRecordDesc& d) {
  constexpr uint32_t kNone = UnitRecordDesc::kNone;
  const uint32_t ver = d.version;
  Z_ByteWriter out;
  // 0: the game-object record.
  WriteGameObjectRecord(out, d.object);
  // 1: identity, motion, the vector record, attackers, patrol, orders.
  out.WriteI32(d.type);
  out.WriteI32(d.owner);
  UnitRecordMotion(out, d.motion);
  UnitRecordMotion(out, d.motion);
  out.WriteF32(0.0f);
  out.WriteF32(0.0f);
  UnitRecordWords(out, {0, 0});
  // The movement steps add up: version 2 writes a byte and a float, version 3 the same two and
  // then one more byte.
  if (d.movement >= 2) {
    out.WriteU8(0);
    out.WriteF32(1.0f);
  }
  if (d.movement >= 3) out.WriteU8(0);
  UnitRecordIdentity(out);
  for (int32_t w : {-1, 0, -1}) out.WriteI32(w);
  out.WriteU8(0);
  out.WriteI32(-1);
  out.WriteI32(-1);
  out.WriteU32(UnitRecordCount(d.meleeCount, d.meleeAttackers.size()));
  for (uint32_t h : d.meleeAttackers) out.WriteU32(h);
  out.WriteU32(0);  // missile attackers
  out.WriteU32(UnitRecordCount(d.patrolCount, d.patrol.size()));
  // The test is on the list, not on the written count. An empty list leaves out the current index
  // too, even when patrolCount gives a number above zero.
  if (!d.patrol.empty()) {
    for (const auto& p : d.patrol) UnitRecordVector(out, p);
    out.WriteI32(d.patrolCurrent);
  }
  // The orders are built as a record of their own and appended raw, with no length in front.
  const std::vector<uint8_t> orders = UnitOrdersRecord(d.orders);
  out.WriteBytes(orders.data(), orders.size());
  if (ver >= 18) out.WriteU32(d.lastAttackTarget);
  // 2: grounded.
  out.WriteU8(1);
  // 3: state flags, highlight, positions, opacity, decal.
  UnitRecordFlags(out, 8);
  out.WriteF32(0.0f);
  out.WriteU32(0);
  for (int k = 0; k < 3; ++k) UnitRecordPoint(out);
  out.WriteI32(-1);
  out.WriteF32(d.drawAlpha);
  out.WriteI32(-1);
  out.WriteF32(1.0f);
  out.WriteI32(-1);
  out.WriteU32(d.decal);
  // 4: flash.
  UnitRecordVector(out, {0, 0, 0, 0});
  out.WriteI32(0);
  UnitRecordWords(out, {0, 0});
  out.WriteF32(0.0f);
  out.WriteF32(0.0f);
  // 5: health.
  out.WriteF32(d.health);
  // 6: model.
  UnitRecordFlags(out, 2);
  UnitRecordModel(out);
  UnitRecordPoint(out);
  UnitRecordIdentity(out);
  UnitRecordPoint(out);
  // 7: removal time, damage time.
  if (ver <= 5) out.WriteU32(0);
  // Up to version 5 an extra word precedes these two, making three in all.
  UnitRecordWords(out, {0, 0});
  // 8: links and combat state.
  UnitRecordWords(out, {0, 0, 0});
  UnitRecordFlags(out, 4);
  out.WriteU32(0);
  out.WriteI32(-1);
  out.WriteI32(-1);
  UnitRecordWords(out, {kNone, kNone, d.carriedUnit, kNone});
  UnitRecordBits(out, 70);
  // From version 17 on, two empty handles, a 16-bit value with all bits set and a zero word follow
  // the bit array.
  if (ver >= 17) {
    UnitRecordWords(out, {kNone, kNone});
    out.WriteU16(0xFFFFu);
    out.WriteU32(0);
  }
  if (ver >= 23) out.WriteU32(kNone);
  // 9: action state.
  out.WriteU8(0);
  // Versions up to 9 hold a byte and two words here and one more byte further down; both places
  // must keep the same limit.
  if (ver <= 9) {
    out.WriteU8(0);
    UnitRecordWords(out, {0, 0});
  }
  UnitRecordWords(out, {0, 0, 0, 0, 0});
  // The owner is written a second time, from the same field as in section 1, so the two agree.
  out.WriteI32(d.owner);
  out.WriteU32(0);
  out.WriteI32(0);
  UnitRecordFlags(out, 2);
  if (ver <= 9) out.WriteU8(0);
  out.WriteU8(1);
  UnitRecordPoint(out);
  UnitRecordFlags(out, 3);
  if (ver >= 3) out.WriteF32(1.0f);
  if (ver >= 16) out.WriteU8(0);
  // Two 16-bit values, not words: together they take four bytes.
  if (ver >= 19) {
    out.WriteU16(0);
    out.WriteU16(0);
  }
  if (ver >= 20) out.WriteU32(kNone);
  if (ver >= 21) out.WriteU32(kNone);
  // 10: the shout.
  out.WriteU32(0);
  out.WriteI32(0);
  UnitRecordFlags(out, 5);
  UnitRecordWords(out, {0, 0});
  out.WriteF32(0.0f);
  // 11: cargo.
  for (int k = 0; k < 3; ++k) out.WriteF32(k == 2 ? 1.0f : 0.0f);
  // 12: limbo.
  out.WriteI32(0);
  out.WriteU32(0);
  // 13: experience.
  out.WriteF32(d.experience);
  out.WriteI32(d.level);
  out.WriteF32(0.0f);
  out.WriteF32(0.0f);
  out.WriteI32(d.kills);
  out.WriteI32(0);
  // The bonus exists from version 4 on; for an older version the description's value is dropped.
  if (ver >= 4) out.WriteF32(d.damageBonus);
  // 14: job and links.
  for (int32_t w : {-1, -1, -1}) out.WriteI32(w);
  if (ver >= 5) out.WriteI32(-1);
  // 15: battle gear and the unit's switches.
  out.WriteU32(UnitRecordCount(d.gearCount, d.gear.size()));
  for (int32_t g : d.gear) out.WriteI32(g);
  out.WriteI32(d.activeGear);
  out.WriteI32(d.meleeOverride);
  out.WriteI32(d.missileOverride);
  UnitRecordFlags(out, 3);
  out.WriteU32(0);
  out.WriteF32(d.damageMultiplier);
  out.WriteF32(0.0f);
  out.WriteI32(-1);
  out.WriteI32(-1);
  UnitRecordFlags(out, 2);
  out.WriteF32(1.0f);
  out.WriteU8(0);
  out.WriteF32(d.shield);
  out.WriteI32(-1);
  out.WriteU8(0);
  UnitRecordWords(out, {0, 0});
  // Writes 0, 0, 1, 0.
  for (int k = 0; k < 4; ++k) out.WriteF32(k == 2 ? 1.0f : 0.0f);
  out.WriteU32(kNone);
  out.WriteI32(-1);
  out.WriteU8(0);
  for (int k = 0; k < 4; ++k) out.WriteI32(-1);
  out.WriteF32(1.0f);
  out.WriteU8(1);
  UnitRecordFlags(out, 3);
  // These additions stand in version order, each behind its own test. Version 12, for example,
  // writes a byte, two floats and a byte, and skips the four tests after them.
  if (ver >= 2) out.WriteU8(0);
  if (ver >= 7) out.WriteF32(1.0f);
  if (ver >= 9) out.WriteF32(1.0f);
  if (ver >= 12) out.WriteU8(0);
  if (ver >= 13) out.WriteU8(0);
  if (ver >= 14) out.WriteU8(0);
  if (ver >= 15) out.WriteF32(1.0f);
  if (ver >= 22) out.WriteU8(0);
  // 16: techniques.
  out.WriteU32(UnitRecordCount(d.techniqueCount, d.techniques.size()));
  for (int32_t t : d.techniques) out.WriteI32(t);
  UnitRecordFlags(out, 4);
  out.WriteF32(1.0f);
  out.WriteF32(1.0f);
  out.WriteI32(-1);
  out.WriteI32(-1);
  out.WriteF32(0.0f);
  out.WriteF32(0.0f);
  if (ver >= 8) out.WriteU8(0);
  // 17: gear instances.
  out.WriteU32(UnitRecordCount(d.instanceCount, d.instances.size()));
  for (int32_t i : d.instances) out.WriteI32(i);
  // 18: timed effects.
  out.WriteU32(UnitRecordCount(d.effectCount, d.effects.size()));
  // An effect grows with the unit version: three values up to version 10, nine from version 11
  // with attacker, player and the four floats of the place, and ten from version 24 with the rate.
  for (const UnitRecordDesc::Effect& e : d.effects) {
    out.WriteI32(e.type);
    out.WriteU32(e.start);
    out.WriteU32(e.lastTick);
    if (ver >= 11) {
      out.WriteU32(e.attacker);
      out.WriteI32(e.player);
      UnitRecordVector(out, e.at);
    }
    if (ver >= 24) out.WriteF32(e.rate);
  }
  // 19: visibility.
  UnitRecordBits(out, 10);
  UnitRecordBits(out, 10);
  UnitRecordWords(out, {0, 0, 0});
  out.WriteF32(1.0f);
  // 20: world links.
  for (int32_t w : {0, 0, 0}) out.WriteI32(w);
  out.WriteU8(d.onSurface);
  out.WriteU32(d.surfaceSet);
  // The entry follows only a real set; kNone stands alone with nothing after it.
  if (d.surfaceSet != kNone) out.WriteU32(d.surfaceEntry);
  out.WriteU32(0);
  UnitRecordPoint(out);
  UnitRecordVector(out, {0, 0, 0, 0});
  // The region depends on the onSurface byte written earlier, not on the surface set, so either
  // can be present without the other.
  if (d.onSurface) out.WriteI32(d.surfaceRegion);
  out.WriteU8(0);  // no formation
  UnitRecordFlags(out, 2);
  UnitRecordVector(out, {0, 0, 0, 0});
  // As with the surface set, kNone alone marks the absence.
  out.WriteU32(kNone);  // no path
  UnitRecordVector(out, {0, 0, 0, 0});
  UnitRecordVector(out, {0, 0, 0, 0});
  out.WriteF32(0.0f);
  out.WriteF32(0.0f);
  UnitRecordPoint(out);
  UnitRecordVector(out, {0, 0, 0, 0});
  out.WriteF32(0.0f);
  out.WriteF32(0.0f);
  out.WriteI32(-1);
  out.WriteU32(kNone);  // no obstacle disc
  out.WriteU32(kNone);  // no obstacle group
  out.WriteF32(0.0f);
  UnitRecordVector(out, {0, 0, 0, 0});
  UnitRecordFlags(out, 3);  // no reservation markers
  // Copies the bytes out, so the result does not depend on the local writer.
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

}  // namespace kit

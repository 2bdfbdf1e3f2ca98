/*
 * Turns a plain description of a unit's order controller into the bytes of its record, and builds
 * a ready-made description to feed it. MixedOrders fills a UnitOrdersDesc, the caller may alter
 * it, and UnitOrdersRecord then writes it front to back in one pass. The three version numbers
 * only decide which fields are present and are not written themselves. Members go out as given, so
 * whoever fills them must match their form to the same versions.
 */
#include "tools/kit/KitUnitOrders.h"

#include <bit>

#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

// A flag1 outside 0..255 adds no byte at all, so the fields after it move up by one.
void WriteMembers(Z_ByteWriter& out, const std::vector<uint32_t>& members, int32_t flag1) {
  for (uint32_t w : members) out.WriteU32(w);
  if (flag1 >= 0 && flag1 <= 255) out.WriteU8(static_cast<uint8_t>(flag1));
}

// The 64-bit type leaves all 32-bit values, 0xFFFFFFFF included, usable as an explicit slot, with
// negatives free to mean the key.
uint32_t Own(int64_t own, uint32_t key) { return own < 0 ? key : static_cast<uint32_t>(own); }

}  // namespace

std::vector<uint8_t> UnitOrdersRecord(const UnitOrdersDesc& d) {
  Z_ByteWriter out;
  for (uint32_t v : {d.unit, d.stateTime, d.reserved}) out.WriteU32(v);
  out.WriteI32(d.state);
  out.WriteI32(d.subState);
  // A count given here changes only this number; the loop below still writes the whole list, so
  // the two can disagree on purpose.
  out.WriteU32(d.orderCount < 0 ? uint32_t(d.orders.size()) : uint32_t(d.orderCount));
  for (const UnitOrderDesc& o : d.orders) {
    out.WriteU32(o.key);
    out.WriteU32(o.unit);
    out.WriteU32(o.type);
    out.WriteU8(o.noAutoEngage);
    out.WriteU8(o.run);
    out.WriteU32(o.issueTime);
    out.WriteU8(o.started);
    out.WriteU8(o.scriptOrder);
    out.WriteU32(o.step);
    WriteMembers(out, o.members, o.flag1);
    // An order's own slot comes after its members and flag byte, while a suborder's comes before
    // its type and in every version.
    if (d.orderVersion >= 2) out.WriteU32(Own(o.ownSlot, o.key));
  }
  out.WriteU32(d.suborderCount < 0 ? uint32_t(d.suborders.size()) : uint32_t(d.suborderCount));
  for (const UnitSuborderDesc& s : d.suborders) {
    out.WriteU32(s.key);
    out.WriteU32(s.unit);
    out.WriteU32(Own(s.ownSlot, s.key));
    out.WriteU32(s.type);
    out.WriteU8(s.noAutoEngage);
    out.WriteU8(s.run);
    out.WriteU32(s.issueTime);
    out.WriteU8(s.started);
    out.WriteU8(s.scriptOrder);
    out.WriteU32(s.subState);
    WriteMembers(out, s.members, s.flag1);
    if (d.suborderVersion >= 3) out.WriteU32(s.parentOrder);
  }
  for (float f : d.knockBack) out.WriteF32(f);
  for (int32_t v : {d.stunDuration, d.pauseDuration, d.animation, d.animationVariant}) out.WriteI32(v);
  out.WriteU8(d.animationLocked);
  for (float f : d.aimPoint) out.WriteF32(f);
  out.WriteU32(d.volleyCount < 0 ? uint32_t(d.volleyTargets.size()) : uint32_t(d.volleyCount));
  for (uint32_t h : d.volleyTargets) out.WriteU32(h);
  out.WriteI32(d.pendingAnimation);
  out.WriteI32(d.lockOwner);
  out.WriteU8(d.volleyAtPoint);
  out.WriteU32(d.lastHealTime);
  if (d.version >= 2) out.WriteU32(d.innateGearStamp);
  return out.Bytes();
}

UnitOrdersDesc MixedOrders(uint32_t unit, uint32_t firstSlot, uint32_t version, uint32_t orderVersion,
                           uint32_t suborderVersion) {
  auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  UnitOrdersDesc d;
  d.version = version;
  d.orderVersion = orderVersion;
  d.suborderVersion = suborderVersion;
  d.unit = unit;
  d.stateTime = 40;
  UnitOrderDesc harvest;
  harvest.key = firstSlot;
  harvest.unit = unit;
  harvest.type = 13;
  harvest.issueTime = 30;
  harvest.started = 1;
  harvest.members = {0x00200001u, 0xFFFFFFFFu, 0x00400003u};
  UnitOrderDesc move = harvest;
  move.key = firstSlot + 1;
  move.type = 4;
  move.started = 0;
  move.run = 1;
  move.members = {f(40), f(50), f(0)};
  UnitOrderDesc bombard = move;
  bombard.key = firstSlot + 2;
  bombard.type = 17;
  bombard.members = {f(60), f(70), f(0)};
  if (orderVersion >= 3) bombard.flag1 = 0;  // the flag byte from version 3 on
  UnitOrderDesc idle = move;
  // Copied from move rather than bombard, so flag1 stays -1 and no flag byte is written.
  idle.key = firstSlot + 3;
  idle.type = 0;
  idle.members.clear();
  d.orders = {harvest, move, bombard, idle};
  // A walk to the harvest's site: collision flags from version 2, radius from 5.
  UnitSuborderDesc walk;
  walk.key = firstSlot + 100;
  walk.unit = unit;
  walk.type = 19;
  walk.issueTime = 35;
  walk.started = 1;
  walk.parentOrder = firstSlot;
  walk.members = {0x00200001u, f(10), f(11), f(0), 2};
  // The appended words must stay in this order: version 1 gives five words, versions 2 to 4 six,
  // and version 6 seven.
  if (suborderVersion >= 2) walk.members.push_back(47);
  if (suborderVersion >= 5) walk.members.push_back(f(1.5f));
  d.suborders = {walk};
  d.volleyTargets = {0x00200001u, unit};
  return d;
}

std::vector<uint32_t> PlacementWords(float x, float y, float z) {
  std::vector<uint32_t> w;
  // Floats are stored as their bit patterns, so 1.0f becomes 0x3F800000, not the integer 1.
  for (float f : {x, y, z, 1.0f, 0.0f, 0.0f, 0.0f}) w.push_back(std::bit_cast<uint32_t>(f));
  return w;
}

}  // namespace kit

#include "tools/kit/KitUnitOrders.h"

#include <bit>

#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

void WriteMembers(Z_ByteWriter& out, const std::vector<uint32_t>& members, int32_t flag1) {
  for (uint32_t w : members) out.WriteU32(w);
  if (flag1 >= 0 && flag1 <= 255) out.WriteU8(static_cast<uint8_t>(flag1));
}

uint32_t Own(int64_t own, uint32_t key) { return own < 0 ? key : static_cast<uint32_t>(own); }

}  // namespace

std::vector<uint8_t> UnitOrdersRecord(const UnitOrdersDesc& d) {
  Z_ByteWriter out;
  for (uint32_t v : {d.unit, d.stateTime, d.reserved}) out.WriteU32(v);
  out.WriteI32(d.state);
  out.WriteI32(d.subState);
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

std::vector<uint32_t> PlacementWords(float x, float y, float z) {
  std::vector<uint32_t> w;
  for (float f : {x, y, z, 1.0f, 0.0f, 0.0f, 0.0f}) w.push_back(std::bit_cast<uint32_t>(f));
  return w;
}

}  // namespace kit

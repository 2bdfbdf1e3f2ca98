/*
 * Turns descriptions of projectiles, pathing and units into the bytes of three saved-game blocks.
 * Each block function walks its description once and appends to its own Z_ByteWriter, so the order
 * of the statements is the stored layout. Lists go out as a count and then their entries, and the
 * count can be forced away from the real size to make damaged data. Version numbers in a
 * description decide which fields appear, and two setters copy them into the saved game's table
 * words; the units' version has no setter here.
 */
#include "tools/kit/KitSavedMotion.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

// A negative count means the real size; zero and above is written as given. With three records, -1
// writes 3, while 5 writes 5 and is still followed by just three records.
uint32_t CountOr(int64_t given, size_t size) { return given < 0 ? uint32_t(size) : uint32_t(given); }

template <size_t N>
void WriteFloats(Z_ByteWriter& out, const std::array<float, N>& values) {
  for (float v : values) out.WriteF32(v);
}

// Fixed size, with no count in front: 24 floats, six words, two bytes. A path's listed waypoints
// and its current one share this form, so a change here moves both.
void WriteMotionWaypoint(Z_ByteWriter& out, const WaypointDesc& w) {
  for (const std::array<float, 4>& v : w.vectors) WriteFloats(out, v);
  for (int32_t word : w.words) out.WriteI32(word);
  for (uint8_t f : w.flags) out.WriteU8(f);
}

}  // namespace

std::vector<uint8_t> ProjectileBlock(const ProjectileBlockDesc& d) {
  Z_ByteWriter out;
  if (d.engine.empty()) {
    out.WriteU32(1);  // the engine's form: version, no projectile, next id, gravity
    out.WriteU32(0);
    out.WriteU32(d.engineNextId);
    out.WriteF32(-5.6f);
  } else {
    // These bytes go in without a length, so they must already form a complete engine record;
    // engineNextId is ignored on this branch.
    out.WriteBytes(d.engine.data(), d.engine.size());
  }
  out.WriteU32(CountOr(d.count, d.records.size()));
  for (const ProjectileRecordDesc& r : d.records) {
    out.WriteU32(r.key);
    out.WriteU32(r.engineId);
    out.WriteU32(r.slot);
    out.WriteI32(r.type);
    out.WriteI32(r.player);
    out.WriteU32(r.source);
    out.WriteU16(r.sourceKind);
    out.WriteF32(r.damage);
    out.WriteU32(r.elapsed);
    out.WriteU8(r.flag);
    if (d.version >= 2) out.WriteF32(r.splash);
  }
  out.WriteU32(d.current);
  out.WriteU32(d.target);
  WriteFloats(out, d.targetPosition);
  if (d.managerVersion >= 2) {
    out.WriteU32(CountOr(d.pendingCount, d.pending.size()));
    for (const ChainLaunchDesc& c : d.pending) {
      out.WriteI32(c.type);
      out.WriteU32(c.startUnit);
      WriteFloats(out, c.position);
      out.WriteI32(c.player);
      out.WriteU32(c.nextTarget);
      out.WriteF32(c.damage);
      // Version 2 has neither splash nor ownType, version 3 only ownType, version 4 both.
      if (d.managerVersion > 3) out.WriteF32(c.splash);
      out.WriteU32(c.elapsed);
      out.WriteU32(c.jumps);
      out.WriteU32(c.shooter);
      out.WriteU32(CountOr(c.hitCount, c.hits.size()));
      for (uint32_t h : c.hits) out.WriteU32(h);
      if (d.managerVersion > 2) out.WriteU8(c.ownType);
    }
  }
  return out.Bytes();
}

// Pass the description that ProjectileBlock got. If launches written for manager version 4 were
// announced as 2, a reader would meet splash where it expects elapsed.
void SetProjectileVersions(SavedGameDesc& d, const ProjectileBlockDesc& block) {
  d.tableWords[1] = block.version;
  d.tableWords[2] = block.managerVersion;
}

std::vector<uint8_t> PathingBlock(const PathingBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(CountOr(d.pathCount, d.paths.size()));
  for (const PathDesc& p : d.paths) {
    out.WriteU32(p.key);
    out.WriteU32(CountOr(p.waypointCount, p.waypoints.size()));
    for (const WaypointDesc& w : p.waypoints) WriteMotionWaypoint(out, w);
    // Written even when hasCurrent is 0, so the part of a path behind its waypoint list keeps one
    // size.
    WriteMotionWaypoint(out, p.current);
    out.WriteU8(p.hasCurrent);
    out.WriteU32(p.id);
    out.WriteF32(p.length);
    out.WriteU8(p.avoidance);
  }
  out.WriteU32(CountOr(d.formationCount, d.formations.size()));
  for (const FormationDesc& f : d.formations) {
    out.WriteU32(f.key);
    for (const std::array<float, 4>& v : f.vectors) WriteFloats(out, v);
    out.WriteI32(f.reserved);
    out.WriteU8(f.marks[0]);
    out.WriteU8(f.marks[1]);
    out.WriteI32(f.id);
    out.WriteI32(f.spareIndex);
    WriteFloats(out, f.centroid);
    WriteFloats(out, f.offset);
    out.WriteU32(CountOr(f.memberCount, f.members.size()));
    for (uint32_t h : f.members) out.WriteU32(h);
    WriteFloats(out, f.values);
  }
  out.WriteU32(CountOr(d.groupCount, d.groups.size()));
  for (const MoveGroupDesc& g : d.groups) {
    out.WriteU32(g.id);
    WriteFloats(out, g.goal);
    out.WriteU32(g.tick);
    out.WriteU32(CountOr(g.formationCount, g.formations.size()));
    for (uint32_t id : g.formations) out.WriteU32(id);
  }
  if (d.groupVersion >= 2) out.WriteU8(d.groupSwitch);
  out.WriteU32(CountOr(d.footprintCount, d.footprints.size()));
  for (const FootprintDesc& f : d.footprints) {
    out.WriteI32(f.handle);
    out.WriteI32(f.kind);
    WriteFloats(out, f.position);
    WriteFloats(out, f.outer);
    WriteFloats(out, f.inner);
    WriteFloats(out, f.box);
  }
  out.WriteU32(CountOr(d.obstacleGroupCount, d.obstacleGroups.size()));
  for (const ObstacleGroupDesc& g : d.obstacleGroups) {
    out.WriteU32(g.key);
    out.WriteI32(g.id);
    out.WriteU32(CountOr(g.keyCount, g.keys.size()));
    for (int32_t k : g.keys) out.WriteI32(k);
    out.WriteU32(g.signature);
  }
  out.WriteU32(CountOr(d.roadblockCount, d.roadblocks.size()));
  for (const auto& [id, blocked] : d.roadblocks) {
    out.WriteI32(id);
    out.WriteU32(blocked);
  }
  return out.Bytes();
}

// Must match the written block: with version 2 announced as 1, the switch byte would be read as
// the start of the footprint count.
void SetPathingVersions(SavedGameDesc& d, const PathingBlockDesc& block) { d.tableWords[14] = block.groupVersion; }

std::vector<uint8_t> UnitsBlock(const UnitsBlockDesc& d) {
  Z_ByteWriter out;
  // No length stands between a handle and its record, so a reader finds the next handle only by
  // parsing the record itself.
  auto units = [&out](const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& list, int64_t count) {
    out.WriteU32(CountOr(count, list.size()));
    for (const auto& [handle, record] : list) {
      out.WriteU32(handle);
      out.WriteBytes(record.data(), record.size());
    }
  };
  units(d.live, d.liveCount);
  units(d.limbo, d.limboCount);
  // Rounds up to whole words: 85 bits give 116 / 32 = 3.
  const uint32_t words = (d.typeBits + 31) / 32;
  // The bound is inclusive because the global array comes before the per-slot ones: 10 slots give
  // 11 arrays.
  for (uint32_t a = 0; a <= d.slots; ++a) {
    out.WriteU32(d.typeBits);
    out.WriteU32(d.typeBits);
    const int32_t cleared = a < d.clearedTypes.size() ? d.clearedTypes[a] : -1;
    for (uint32_t w = 0; w < words; ++w) {
      const uint32_t bits = d.typeBits - w * 32;
      // The last word holds only the bits left over: for 85 bits, word 2 has 21 and becomes
      // 0x1FFFFF. Full words take the other branch because shifting a 32-bit value by 32 is
      // undefined.
      uint32_t word = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
      // Type 40 falls in word 1, bit 8, and turns it into 0xFFFFFEFF. A type at or past typeBits
      // changes nothing.
      if (cleared >= 0 && uint32_t(cleared) / 32 == w) word &= ~(1u << (uint32_t(cleared) % 32));
      out.WriteU32(word);
    }
  }
  out.WriteU8(d.silhouettes);
  out.WriteF32(d.rate);
  out.WriteU32(d.rateTime);
  out.WriteU8(d.damage);
  for (uint8_t b : d.reserved) out.WriteU8(b);
  if (d.managerVersion >= 2)
    for (uint32_t p = 0; p < d.slots; ++p) {
      // The slot count rules, not the list: missing slots get a zero count, and lists past the
      // last slot are dropped.
      const auto* list = p < d.veterancy.size() ? &d.veterancy[p] : nullptr;
      out.WriteU32(list ? uint32_t(list->size()) : 0);
      if (list)
        for (const std::array<uint32_t, 8>& r : *list)
          for (uint32_t w : r) out.WriteU32(w);
    }
  if (d.managerVersion >= 3)
    for (uint32_t p = 0; p < d.slots; ++p) out.WriteU8(p < d.playerBytes.size() ? d.playerBytes[p] : 0);
  // No attachment records follow, whatever the number. Unlike the other counts, -1 has no special
  // meaning here.
  out.WriteU32(uint32_t(d.attachmentCount));
  // The caller must match withAreas to the save version; nothing here checks it.
  if (d.withAreas) {
    out.WriteU32(CountOr(d.areaCount, d.areas.size()));
    for (const UnitsBlockDesc::Area& a : d.areas) {
      out.WriteU16(a.index);
      out.WriteI32(a.kind);
      out.WriteU32(a.target);
      out.WriteU32(a.placed);
      out.WriteU32(a.previous);
      out.WriteU32(a.lastChange);
      WriteFloats(out, a.centre);
      out.WriteF32(a.radius);
    }
  }
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

}  // namespace kit

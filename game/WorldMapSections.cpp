// The section readers of the map file: one per section variant, each reading
// its fields in file order from the map's bounds-checked reader and stopping
// at the first failed read. Every count is checked against the bytes left
// (in 64 bits, times the smallest size its records can have) before anything
// is allocated, and a list that fails part-way keeps only its whole records.
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "game/World.h"

namespace {

// Takes 16 bytes, x to w. It stops at the first failed component, leaving the later ones as they
// were.
bool ReadVec(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

// A u32 count whose records of at least minSize bytes each fit in what is left.
bool ReadCount(Z_ByteReader& in, uint32_t& count, uint64_t minSize) {
  return in.ReadU32(count) && in.CanRead(count, minSize);
}

// A presence byte and, when set, a checked count; false only on a failed read.
bool ReadListHead(Z_ByteReader& in, bool& present, uint32_t& count, uint64_t minSize) {
  uint8_t presence = 0;
  // Set before the first read, so a caller sees an empty list whether the presence byte fails or
  // is zero. An absent list stores no count word, hence the return before ReadCount.
  count = 0;
  present = false;
  if (!in.ReadU8(presence)) return false;
  if (presence == 0) return true;
  present = true;
  return ReadCount(in, count, minSize);
}

// The short form is time and colour, 8 bytes. The full form adds four bytes each for range and
// intensity, one for the flag and twelve for the attenuations, 29 in all; lightFlag makes it 30.
// Fields outside the chosen form are not written.
bool ReadTimeKey(Z_ByteReader& in, World::TimeOfDayKey& k, bool full, bool lightFlag) {
  if (!(in.ReadF32(k.keyTime) && in.ReadU32(k.colour))) return false;
  if (!full) return true;
  if (!(in.ReadF32(k.range) && in.ReadF32(k.intensity) && in.ReadU8(k.keyFlag) && in.ReadF32(k.attenuation0) &&
        in.ReadF32(k.attenuation1) && in.ReadF32(k.attenuation2)))
    return false;
  return !lightFlag || in.ReadU8(k.lightFlag);
}

// Must match the bytes ReadTimeKey takes for the same flags, because the key counts are checked
// against this size before memory is set aside.
uint64_t TimeKeySize(bool full, bool lightFlag) { return full ? (lightFlag ? 30 : 29) : 8; }

// A list behind a presence byte and a checked count: each record is read by
// readOne, which answers false on a failed read or a refused value; only
// whole records join the list.
template <typename T, typename ReadOne>
bool ReadList(Z_ByteReader& in, std::vector<T>& list, uint64_t minSize, ReadOne readOne) {
  bool present;
  uint32_t count;
  if (!ReadListHead(in, present, count, minSize)) return false;
  // Appends without clearing, so the list must have been emptied beforehand. The count is already
  // checked against the bytes left, which bounds this reservation.
  list.reserve(list.size() + count);
  for (uint32_t i = 0; i < count; ++i) {
    T record;
    // Asking Ok() once per record lets readOne ignore the results of its single reads. A record
    // cut short is dropped here before it can join the list.
    if (!readOne(record) || !in.Ok()) return false;
    list.push_back(std::move(record));
  }
  return true;
}

}  // namespace

// The layouts grow in the middle, not at the end: variant 3 puts headerPair before gameTypeFlags,
// which variant 2 introduced. The order of the tests is thus the file's order. Fields a variant
// lacks are left untouched.
bool World::ReadHeader(Z_ByteReader& in, uint8_t variant) {
  if (!(displayName.Load(in) && secondText.Load(in) && in.ReadU32(nameTextId) && in.ReadU32(headerValue)))
    return false;
  if (variant >= 3 && !(in.ReadU16(headerPair[0]) && in.ReadU16(headerPair[1]))) return false;
  if (variant >= 2 && !in.ReadU16(gameTypeFlags)) return false;
  if (!(in.ReadU32(playerCount) && in.ReadU8(headerFlag))) return false;
  // Taken in one piece before minimapImage is resized, so a short file costs no allocation. Pixels
  // are stored low byte first: bytes 0x34, 0x12 become 0x1234 whatever the host's byte order.
  const uint8_t* pixels = in.Take(kMinimapPixels * 2);
  if (!pixels) return false;
  minimapImage.resize(kMinimapPixels);
  for (uint32_t i = 0; i < kMinimapPixels; ++i)
    minimapImage[i] = static_cast<uint16_t>(pixels[2 * i] | (pixels[2 * i + 1] << 8));
  return true;
}

// Reads the optional terrain and then the weather, wind, camera and fog settings, which follow
// even when there is no terrain. Variant 1 has its own order of fields and returns early; the
// later variants share one layout with additions that must be tested in file order, not in order
// of variant number.
bool World::ReadTerrainBlock(Z_ByteReader& in, uint8_t variant) {
  uint8_t hasTerrain = 0;
  if (!in.ReadU8(hasTerrain)) return false;
  if (hasTerrain) {
    if (!ReadTerrain(in)) return false;
    if (variant >= 5) {
      uint32_t count = 0;
      if (!ReadCount(in, count, 8)) return false;
      list8.resize(count);
      // The results can be ignored: ReadCount has already shown that count times 8 bytes are
      // there.
      for (auto& r : list8) in.ReadBytes(r.data(), 8);
    }
  }
  // Variant 1 stores no wind settings, so they get fixed values: speeds 0 to 100 starting at 50,
  // no spread, and the stored legacyDirection as the wind's direction. Its weatherRecord comes
  // last here but first in later variants.
  if (variant == 1) {
    cloudOffsetU = cloudOffsetV = 0;
    if (!(in.ReadF32(humidityMin) && in.ReadF32(humidityMax) && in.ReadF32(humidityStart) &&
          in.ReadF32(legacyValue) && ReadVec(in, legacyDirection) && in.ReadU32(weatherRecord)))
      return false;
    windRecord = 0;
    terrainShadingMode = 0;
    windSpeedMin = 0;
    windSpeedMax = 100;
    windSpeedStart = 50;
    windDirectionSpread = 0;
    windDirection = legacyDirection;
    return true;
  }
  if (!(in.ReadU32(weatherRecord) && in.ReadU32(windRecord) && in.ReadF32(humidityMin) && in.ReadF32(humidityMax) &&
        in.ReadF32(humidityStart) && in.ReadF32(windSpeedMin) && in.ReadF32(windSpeedMax) &&
        in.ReadF32(windSpeedStart) && ReadVec(in, windDirection) && in.ReadF32(windDirectionSpread)))
    return false;
  if (variant >= 3)
    for (float& f : cameraBoundary)
      if (!in.ReadF32(f)) return false;
  // The second boundary and its flags sit between the first boundary and the fog, although fog
  // came in with variant 4 and these with variant 6.
  if (variant >= 6) {
    for (float& f : cameraBoundary2)
      if (!in.ReadF32(f)) return false;
    if (!in.ReadU8(cameraBoundaryFlags)) return false;
  }
  if (variant >= 4 && !(in.ReadU32(fogColour) && in.ReadF32(fogFactor))) return false;
  if (variant >= 7 && !in.ReadU8(weatherFlagA)) return false;
  // Reset first, so a map that does not ask for blended shading below ends with mode 0 rather than
  // an earlier value.
  terrainShadingMode = 0;
  cloudOffsetU = cloudOffsetV = 0;
  // Variant 5 stores a single boundary, which fills the second as well; from variant 6 the file
  // has already supplied its own.
  if (variant == 5) std::memcpy(cameraBoundary2, cameraBoundary, sizeof cameraBoundary);
  // Variant 4 asks for the blended shading only over a terrain of four texture
  // grids; later variants always ask.
  if (variant >= 5 || (variant == 4 && TerrainTextureGridCount() == 4)) SetTerrainShadingMode(2);
  return true;
}

// The count is in bytes, not names. The old table is freed before the test for zero, so an empty
// table leaves no names behind.
bool World::ReadNameTable(Z_ByteReader& in) {
  uint32_t bytes = 0;
  if (!ReadCount(in, bytes, 1)) return false;
  names.Free();
  if (bytes == 0) return true;
  const uint8_t* table = in.Take(bytes);
  if (!table) return false;
  if (!names.Parse(table, bytes)) return Fail("name table: the packed names are damaged");
  return true;
}

// A record is 80 bytes: a vector, four words, the relations and 8 skipped bytes. Slots 0 to 9
// pass; a slot of 10 refuses the whole map with its own text, which ReadVersion keeps.
bool World::ReadPlayers(Z_ByteReader& in) {
  return ReadList(in, players, 80, [&](MapPlayer& p) {
    ReadVec(in, p.vector);
    in.ReadU32(p.playerSlot);
    in.ReadU32(p.playerSetupValue);
    in.ReadU32(p.playerColour);
    in.ReadU32(p.playerFlag);
    for (uint32_t& rel : p.relations) in.ReadU32(rel);
    in.Skip(8);
    return p.playerSlot <= 9 || Fail("players: a player slot above 9");
  });
}

bool World::ReadPlacements(Z_ByteReader& in, uint8_t variant) {
  // The smallest record of each variant: L1 is a block of 80 bytes; the later
  // ones are read field by field and grow by their new fields.
  static constexpr uint64_t kMinSize[6] = {0, 80, 80, 88, 94, 95};
  // The variant indexes the table directly, so it must be 1 to 5; entry 0 is a filler. The shared
  // fields take 76 bytes, and four more, skipped in variant 1 or the pair count later, make 80.
  // Variant 3 adds 8 for 88, variant 4 adds 6 for 94 and variant 5 one for 95.
  return ReadList(in, placements, kMinSize[variant], [&](Placement& p) {
    bool ok = in.ReadU32(p.name) && in.ReadU32(p.placementKind) && in.ReadU32(p.placementType) &&
              in.ReadU32(p.placementValue12) && ReadVec(in, p.position) && ReadVec(in, p.scale) &&
              in.ReadF32(p.rotationX) && in.ReadF32(p.rotationY) && in.ReadF32(p.rotationZ) &&
              in.ReadU32(p.placementPlayer) && in.ReadF32(p.placementValue64) && in.ReadU32(p.placementValue68) &&
              in.ReadU32(p.placementValue72);
    if (variant == 1) return ok && in.Skip(4);
    uint32_t pairCount = 0;
    // The pair count comes before the fields added by later variants, but the pairs themselves
    // follow all of those fields. It has to be held until they are read.
    ok = ok && in.ReadU32(pairCount);
    if (variant >= 3) ok = ok && in.ReadU32(p.placementValue96) && in.ReadU32(p.placementValue100);
    if (variant >= 4)
      ok = ok && in.ReadU8(p.placementValue104) && in.ReadU8(p.placementFlag76) && in.ReadU32(p.placementValue80);
    if (variant >= 5) ok = ok && in.ReadU8(p.placementValue105);
    // The minimum size covers no pairs, so they are checked here before the resize: three pairs
    // need 24 more bytes. After this the reads in the loop cannot run out.
    if (!(ok && in.CanRead(pairCount, 8))) return false;
    p.pairFirst.resize(pairCount);
    p.pairSecond.resize(pairCount);
    for (uint32_t j = 0; j < pairCount; ++j) {
      // The file alternates first and second values; in memory they are split into two arrays of
      // equal length, matched by index.
      in.ReadU32(p.pairFirst[j]);
      in.ReadU32(p.pairSecond[j]);
    }
    return true;
  });
}

bool World::ReadEffects(Z_ByteReader& in, uint8_t variant) {
  // The shared fields take 72 bytes. Variant 3 adds the flag for 73, variant 2 adds 8 skipped
  // bytes for 80, and variant 1 has those 8, the flag and 15 more skipped bytes for 96. A change
  // to the reads below must change these sizes too.
  const uint64_t size = variant == 1 ? 96 : variant == 2 ? 80 : 73;
  return ReadList(in, effects, size, [&](MapEffect& e) {
    bool ok = in.ReadU32(e.effectValue0) && in.ReadU32(e.name) && (variant == 3 || in.Skip(8)) &&
              ReadVec(in, e.position) && ReadVec(in, e.effectVector) && in.ReadF32(e.rotationX) &&
              in.ReadF32(e.rotationY) && in.ReadF32(e.rotationZ) && in.ReadU32(e.effectType) &&
              in.ReadU32(e.effectValue64) && in.ReadU32(e.effectValue68) && in.ReadU32(e.effectValue72) &&
              in.ReadU32(e.effectValue76);
    if (variant != 2) ok = ok && in.ReadU8(e.effectFlag);
    if (variant == 1) ok = ok && in.Skip(15);
    return ok;
  });
}

// Two record shapes share this reader. Variants 1 and 4 use 32 bytes with a point count, and
// variant 4 puts the points in a list after the sounds. Variants 2 and 3 use 64 bytes with one
// point inside the record. Both end up as sounds with a pointCount and one common soundPoints
// list.
bool World::ReadSounds(Z_ByteReader& in, uint8_t variant) {
  bool present;
  uint32_t count;
  const uint64_t size = variant == 2 || variant == 3 ? 64 : 32;
  if (!ReadListHead(in, present, count, size)) return false;
  sounds.reserve(count);
  // Summed in 64 bits, as a few large 32-bit counts could otherwise wrap to a small total and pass
  // the check below. Counts of 3 and 2 want 5 points: a list of 4 is refused, one of 6 is
  // accepted.
  uint64_t pointsWanted = 0;
  for (uint32_t i = 0; i < count; ++i) {
    MapSound s;
    if (size == 32) {
      in.ReadU32(s.soundId);
      in.ReadU32(s.pointCount);
      in.ReadU32(s.soundValue8);
      in.ReadU32(s.soundValue12);
      in.ReadU32(s.soundValue16);
      in.ReadU32(s.soundValue20);
      in.ReadU32(s.soundValue24);
      in.ReadF32(s.soundHeightOffset);
      // The oldest maps carry a count but never the points: the sound has none.
      if (variant == 1) s.pointCount = 0;
      pointsWanted += s.pointCount;
    } else {
      Z_Vector point{};
      in.ReadU32(s.soundId);
      in.Skip(12);
      ReadVec(in, point);
      in.ReadU32(s.soundValue8);
      in.ReadU32(s.soundValue12);
      in.ReadU32(s.soundValue16);
      in.ReadU32(s.soundValue20);
      in.ReadU32(s.soundValue24);
      in.ReadF32(s.soundHeightOffset);
      in.Skip(8);
      // One point per sound, pushed in the same order, gives these variants the same run layout as
      // variant 4: the third sound owns the third point.
      s.pointCount = 1;
      soundPoints.push_back(point);
    }
    sounds.push_back(s);
  }
  // This byte follows the list even when the list is absent, so the test does not look at present.
  // Leaving it unread would shift the next section by one.
  if (variant == 3) {
    uint8_t ignored;
    if (!in.ReadU8(ignored)) return false;
  }
  // The point list exists when the sound list does. With the presence byte at zero there is no
  // point count to read, and trying would eat into the next section.
  if (variant == 4 && present) {
    uint32_t pointCount = 0;
    if (!ReadCount(in, pointCount, 16)) return false;
    // Each sound walks its own run of the list: the runs must fit in it.
    if (pointsWanted > pointCount) return Fail("sounds: the sounds' point counts run past the point list");
    soundPoints.reserve(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i) {
      Z_Vector v{};
      ReadVec(in, v);
      soundPoints.push_back(v);
    }
  }
  return in.Ok();
}

// The record has a fixed size: markerParamCount does not shorten it, and every slot of params is
// read whatever the count says. A count above 5 is refused, 5 itself is allowed.
bool World::ReadScriptMarkers(Z_ByteReader& in) {
  return ReadList(in, scriptMarkers, 96, [&](ScriptMarker& m) {
    in.ReadU32(m.markerKind);
    in.ReadU32(m.name);
    in.Skip(8);
    for (uint32_t& v : m.markerShape) in.ReadU32(v);
    in.ReadU32(m.markerParamCount);
    for (MarkerParam& p : m.params) {
      in.ReadU32(p.paramKind);
      in.ReadU32(p.paramA);
      in.ReadU32(p.paramB);
    }
    return m.markerParamCount <= 5 || Fail("script markers: more than five marker parameters");
  });
}

// 48 bytes a record: the name, 12 skipped bytes and two vectors of 16.
bool World::ReadCameraWaypoints(Z_ByteReader& in) {
  return ReadList(in, cameraWaypoints, 48, [&](CameraWaypoint& k) {
    in.ReadU32(k.name);
    in.Skip(12);
    ReadVec(in, k.waypointPosition);
    return ReadVec(in, k.waypointTarget);
  });
}

bool World::ReadCameraPaths(Z_ByteReader& in) {
  // A path holds at least its five fields, three curve version words and its key count.
  bool present;
  uint32_t count;
  // The five fields take 4 + 1 + 1 + 4 + 4 = 14 bytes, the version words 12 and the key count 4,
  // so a path needs at least 30. The curves' own data and the keys are checked as they are
  // reached.
  if (!ReadListHead(in, present, count, 14 + 12 + 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // The path is held locally until its curves and keys are complete. Any early return frees it,
    // so cameraPaths never receives a half-read path.
    auto path = std::make_unique<CameraPath>();
    CameraPath& p = *path;
    if (!(in.ReadU32(p.name) && in.ReadU8(p.pathFlagA) && in.ReadU8(p.pathFlagB) && in.ReadU32(p.pathValueA) &&
          in.ReadU32(p.pathValueB)))
      return false;
    // A position curve of another version is fatal where curves are loaded on
    // their own; inside a map it is a damaged map.
    for (int curve = 0; curve < 3; ++curve) {
      // Peeks at the version: the position is saved, the word read, and the reader moved back,
      // because Load has to start at the version word itself.
      const uint64_t at = in.Tell();
      uint32_t version = 0;
      if (!in.ReadU32(version)) return false;
      in.Seek(at);
      // Curve 1 is the rotation, which is not a position curve, so its version is not compared
      // here; a refusal comes from its own Load.
      if (curve != 1 && version != Z_PositionCurve::kDataVersion)
        return Fail("camera paths: a position curve of an unknown version");
      const bool ok = curve == 0 ? p.curveA.Load(in) : curve == 1 ? p.rotation.Load(in) : p.curveB.Load(in);
      if (!ok) return false;
    }
    uint32_t keyCount = 0;
    // A key is its name (4), three vectors (48) and its values (16), 68 bytes. Once the count
    // passes, the key reads below have the bytes they need.
    if (!ReadCount(in, keyCount, 4 + 48 + 16)) return false;
    p.keys.reserve(keyCount);
    for (uint32_t k = 0; k < keyCount; ++k) {
      CameraPathKey key;
      in.ReadU32(key.name);
      ReadVec(in, key.a);
      ReadVec(in, key.b);
      ReadVec(in, key.rotation);
      for (uint32_t& v : key.values) in.ReadU32(v);
      p.keys.push_back(key);
    }
    cameraPaths.push_back(std::move(path));
  }
  return in.Ok();
}

// Depends on the terrain having been read first, since the file stores no size for this grid. One
// float is kept for every second terrain cell plus the edge: 256 columns and 256 rows give 129 by
// 129, or 16,641 floats.
bool World::ReadCameraGrid(Z_ByteReader& in) {
  // The grid's size comes from the terrain; a map without one has no grid.
  cameraGrid.clear();
  const uint64_t columns = TerrainGridColumns() / 2 + 1, rows = TerrainGridRows() / 2 + 1;
  // Success without taking a byte: a map without terrain has nothing stored here.
  if (!terrain) return true;
  if (!in.CanRead(columns * rows, 4)) return false;
  cameraGrid.resize(columns * rows);
  for (float& f : cameraGrid) in.ReadF32(f);
  return true;
}

bool World::ReadTimeOfDay(Z_ByteReader& in, uint8_t variant) {
  float* s = timeOfDaySettings;
  // The file holds the third setting before the second, hence the order 0, 2, 1, 3, 4. A zero
  // timeOfDayEnabled is no presence byte: the other fields and the keys follow all the same.
  if (!(in.ReadU8(timeOfDayEnabled) && in.ReadU32(timeOfDayColour) && in.ReadF32(timeOfDayColourScale) &&
        in.ReadF32(s[0]) && in.ReadF32(s[2]) && in.ReadF32(s[1]) && in.ReadF32(s[3]) && in.ReadF32(s[4])))
    return false;
  timeOfDayKeys.clear();
  const bool full = variant == 2;
  uint32_t count = 0;
  // A key is 29 bytes in variant 2 and 8 otherwise. The extra light flag belongs to map lights, so
  // it is off here.
  if (!ReadCount(in, count, TimeKeySize(full, false))) return false;
  timeOfDayKeys.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    TimeOfDayKey k;
    if (!ReadTimeKey(in, k, full, false)) return false;
    timeOfDayKeys.push_back(k);
  }
  return true;
}

bool World::ReadMapLights(Z_ByteReader& in, uint8_t variant) {
  const bool full = variant >= 2;
  const bool lightFlag = variant == 3;
  // Without keys, a light is a vector, its kind, the height offset and the key count: 16 + 4 + 4 +
  // 4 = 28 bytes. Variant 1 also has 2 skipped bytes before the kind and 3 after it, making 33.
  return ReadList(in, mapLights, variant == 1 ? 33 : 28, [&](MapLight& l) {
    if (!ReadVec(in, l.position)) return false;
    if (variant == 1) {
      if (!(in.Skip(2) && in.ReadU32(l.lightKind) && in.Skip(3))) return false;
    } else if (!in.ReadU32(l.lightKind)) {
      return false;
    }
    uint32_t keyCount = 0;
    // Keys take 8 bytes in variant 1, 29 in variant 2 and 30 in variant 3. The count is checked
    // before the resize, so a damaged one cannot ask for more keys than the file could hold.
    if (!(in.ReadF32(l.heightOffset) && ReadCount(in, keyCount, TimeKeySize(full, lightFlag)))) return false;
    l.keys.resize(keyCount);
    for (TimeOfDayKey& key : l.keys) ReadTimeKey(in, key, full, lightFlag);
    return in.Ok();
  });
}

bool World::ReadGroundCover(Z_ByteReader& in, uint8_t variant) {
  if (!(in.ReadU32(groundCoverUvAnimation) && in.ReadU32(groundCoverGridSize))) return false;
  if (variant == 1) {
    // Six words stored bit for bit: the last four are the first four floats.
    for (int i = 0; i < 4; ++i)
      if (!in.ReadF32(groundCoverValues[i])) return false;
    // Variant 1 ends after four floats; the fifth value, the colour and the byte get these fixed
    // values so that later code finds them set.
    groundCoverValues[4] = 1.0f;
    groundCoverColour = 0xFFFFFFFF;
    groundCoverByte = 1;
    return true;
  }
  for (float& f : groundCoverValues)
    if (!in.ReadF32(f)) return false;
  return in.ReadU32(groundCoverColour) && in.ReadU8(groundCoverByte);
}

// Five words of 4 bytes make the 20 that the count is checked against.
bool World::ReadList20(Z_ByteReader& in) {
  return ReadList(in, list20, 20, [&](std::array<uint32_t, 5>& r) {
    for (uint32_t& v : r) in.ReadU32(v);
    return in.Ok();
  });
}

bool World::ReadGroundDecals(Z_ByteReader& in, uint8_t variant) {
  // The fields up to decalAdditive come to 62 bytes: two words, two vectors, three floats, the
  // colour, the alpha and two single bytes. Variant 2 adds decalFlagC for 63.
  return ReadList(in, groundDecals, variant == 2 ? 63 : 62, [&](GroundDecalRecord& d) {
    in.ReadU32(d.decalValue4);
    in.ReadU32(d.decalType);
    ReadVec(in, d.position);
    ReadVec(in, d.decalSize);
    in.ReadF32(d.decalValue48);
    in.ReadF32(d.decalValue52);
    in.ReadF32(d.decalAngle);
    in.ReadU32(d.decalColour);
    in.ReadF32(d.decalAlpha);
    in.ReadU8(d.decalLayer);
    in.ReadU8(d.decalAdditive);
    return variant != 2 || in.ReadU8(d.decalFlagC);
  });
}

// There is no presence byte here, just a count, so ReadList does not fit. Every record carries its
// own picture of the header minimap's size, stored low byte first in the same way.
bool World::ReadCameraBoundaries(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!ReadCount(in, count, kBoundaryRecordSize)) return false;
  cameraBoundaries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CameraBoundaryRecord b;
    in.ReadU32(b.name);
    for (float& f : b.margins) in.ReadF32(f);
    const uint8_t* pixels = in.Take(kMinimapPixels * 2);
    if (!pixels) return false;
    b.minimap.resize(kMinimapPixels);
    for (uint32_t p = 0; p < kMinimapPixels; ++p)
      b.minimap[p] = static_cast<uint16_t>(pixels[2 * p] | (pixels[2 * p + 1] << 8));
    // Moved rather than copied, which saves duplicating the picture. A record whose pixels could
    // not be taken has returned before this point.
    cameraBoundaries.push_back(std::move(b));
  }
  return true;
}

// A fixed run of 17 bytes without count or variant. The && chain keeps the reads in file order and
// stops at the first failure. skyRecord is read as a signed number, unlike the weather and wind
// records.
bool World::ReadSky(Z_ByteReader& in) {
  return in.ReadU8(useSkyBox) && in.ReadU32(skyColour) && in.ReadF32(skyTextureWrap[0]) &&
         in.ReadF32(skyTextureWrap[1]) && in.ReadI32(skyRecord);
}

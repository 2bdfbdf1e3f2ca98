// Block 15: the weather, the sky dome and the matte boxes.
#include "save/SavedSceneryBlock.h"

#include <cmath>
#include <vector>

#include "audio/GameAudio.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "hud/MatteBoxList.h"
#include "save/SaveGameBlocks.h"
#include "terrain/SkyDome.h"
#include "terrain/Weather.h"

namespace {

// The sky dome's record on file: a byte, six values, a vector, two values,
// the two texture ids and two values.
constexpr uint64_t kSkyBytes = 1 + 6 * 4 + 16 + 2 * 4 + 2 * 4 + 2 * 4;

struct Parsed {
  std::vector<uint8_t> sky;
  std::vector<SavedSceneryBlock::MatteBox> boxes;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

void WriteMatteBoxes(Z_ByteWriter& out) {
  const uint32_t count = MatteBoxList::Count();
  out.WriteU32(count);
  for (uint32_t i = 0; i < count; ++i) {
    const MatteBox& b = MatteBoxList::Box(i);
    out.WriteU8(b.visible);
    out.WriteF32(b.inset);
    out.WriteF32(b.bottomHeight);
    out.WriteF32(b.topHeight);
    out.WriteF32(b.textureLength);
    out.WriteI32(b.textureIndex);
  }
}

// The parsed boxes into the list, in place of the ones it holds: each old box
// gives its texture back and each new one takes its own by index; the buffer
// is built once. A box the list refuses (its texture cannot be had, or the
// buffer cannot be built) takes every handed-over box out again, so that
// nothing is drawn from a short buffer.
bool HandOverMatteBoxes() {
  static_assert(SavedSceneryBlock::kMatteBoxCount == MatteBoxList::kMaxBoxes);
  MatteBox boxes[MatteBoxList::kMaxBoxes];
  uint32_t count = 0;
  for (const SavedSceneryBlock::MatteBox& b : P().boxes) {
    if (count == MatteBoxList::kMaxBoxes) break;  // the parse keeps no more
    MatteBox& box = boxes[count++];
    box.visible = b.active;
    box.inset = b.inset;
    box.bottomHeight = b.bottom;
    box.topHeight = b.top;
    box.textureLength = b.length;
    box.textureIndex = b.texture;
  }
  return MatteBoxList::ReplaceWithLoaded(boxes, count);
}

// A box the list's add would refuse: a value that is no number or a texture
// length of 0 or less.
bool AcceptableBox(const SavedSceneryBlock::MatteBox& b) {
  for (float f : {b.inset, b.bottom, b.top, b.length})
    if (!std::isfinite(f)) return false;
  return b.length > 0;
}

bool ParseMatteBoxes(Z_ByteReader& in, std::vector<SavedSceneryBlock::MatteBox>& boxes) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, SavedSceneryBlock::kMatteBoxBytes)) return Fails("the matte box count is beyond the bytes left");
  for (uint32_t i = 0; i < count; ++i) {
    SavedSceneryBlock::MatteBox b;
    if (!in.ReadU8(b.active) || !in.ReadF32(b.inset) || !in.ReadF32(b.bottom) || !in.ReadF32(b.top) ||
        !in.ReadF32(b.length) || !in.ReadI32(b.texture))
      return false;
    // Boxes past the list's capacity are read and dropped: they never take a texture.
    if (boxes.size() >= SavedSceneryBlock::kMatteBoxCount) continue;
    if (!AcceptableBox(b)) return Fails("a matte box is one the list refuses");
    // The list keeps its boxes by falling inset, each inset once.
    if (!boxes.empty() && !(b.inset < boxes.back().inset)) return Fails("the matte boxes are out of order");
    boxes.push_back(b);
  }
  return true;
}

}  // namespace

SavedSceneryBlock::Services SavedSceneryBlock::services;

bool SavedSceneryBlock::Write(Z_ByteWriter& out) {
  Weather::Instance().Save(out);
  SkyDome::Instance().Save(out);
  WriteMatteBoxes(out);
  return true;
}

bool SavedSceneryBlock::Parse(Z_ByteReader& in) {
  Parsed& p = P();
  p = Parsed{};
  if (!Weather::Parse(in, GameAudio::kSoundEffects, &SaveGameBlocks::Fail)) return false;
  const uint64_t skyStart = in.Tell();
  if (!SkyDome::Check(in)) return in.Ok() ? Fails("the sky dome's record is one the dome refuses") : false;
  if (in.Tell() - skyStart != kSkyBytes) return Fails("the sky dome's record has an unknown length");
  p.sky.resize(kSkyBytes);
  in.Seek(skyStart);
  in.ReadBytes(p.sky.data(), p.sky.size());
  return ParseMatteBoxes(in, p.boxes);
}

bool SavedSceneryBlock::Restore() {
  Parsed& p = P();
  if (p.sky.size() != kSkyBytes) return Fails("the block was not parsed");
  if (!Weather::Instance().Restore()) return Fails("the weather does not load");
  // The level's set-up made the dome when the level has one (not a sky box,
  // and its material could be had); without it the record was written from
  // a dome that never showed either, and is dropped.
  SkyDome& dome = SkyDome::Instance();
  if (dome.IsCreated()) {
    Z_ByteReader sky(p.sky.data(), p.sky.size());
    if (!dome.Load(sky)) return Fails("the sky dome does not load");
  }
  // The box list lives on the thread that draws it.
  const bool handedOver = services.onMainThread ? services.onMainThread(&HandOverMatteBoxes) : HandOverMatteBoxes();
  if (!handedOver) return Fails("a matte box is one the list refuses");
  return true;
}

void SavedSceneryBlock::Discard() {
  Weather::DiscardParsed();
  P() = Parsed{};
}

const std::vector<SavedSceneryBlock::MatteBox>& SavedSceneryBlock::ParsedMatteBoxes() { return P().boxes; }

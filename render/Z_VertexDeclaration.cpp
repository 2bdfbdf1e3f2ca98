/*
 * Turns the format codes of several streams into one device vertex declaration. Create walks the
 * streams in order and lays out the components of each in a fixed sequence, moving a byte offset
 * along as it goes. Kill releases the result and also removes it from the rasterizer state if it
 * is current.
 */
#include "render/Z_VertexDeclaration.h"

#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

using namespace platform;

namespace {
auto& R = g_rasterizer;
}

// An existing declaration is killed before the codes are checked, so it is gone even when the call
// then gives false.
bool Z_VertexDeclaration::Create(const uint32_t* codes) {
  if (!R.device) return false;
  if (declaration) Kill();
  if (!codes || codes[0] == 0) return false;
  GfxVertexElement elements[16];
  uint32_t n = 0;
  // Counts texture coordinate sets over all streams, so usage indexes do not collide: if stream 0
  // has two sets (0 and 1), the first set of stream 1 gets index 2.
  uint32_t setsBefore = 0;
  auto add = [&](uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index) {
    if (n >= 16) return;
    GfxVertexElement& e = elements[n++];
    e.stream = stream;
    e.offset = offset;
    e.type = type;
    e.method = 0;
    e.usage = usage;
    e.usageIndex = index;
  };
  // Offsets start again at 0 in each stream. Code 0x112 gives the position at 0, the normal at 12
  // and a two-float set at 24.
  for (uint16_t s = 0; s < 16 && codes[s] != 0; ++s) {
    uint32_t code = codes[s];
    uint16_t offset = 0;
    if (code & 0x2) {
      add(s, 0, GfxDeclType::Float3, GfxDeclUsage::Position, 0);
      offset = 12;
    }
    if (code & 0x4) {
      add(s, offset, GfxDeclType::Float4, GfxDeclUsage::PositionT, 0);
      offset = uint16_t(offset + 16);
    }
    if (code & 0x10) {
      add(s, offset, GfxDeclType::Float3, GfxDeclUsage::Normal, 0);
      offset = uint16_t(offset + 12);
    }
    if (code & 0x20) {
      add(s, offset, GfxDeclType::Float1, GfxDeclUsage::PointSize, 0);
      offset = uint16_t(offset + 4);
    }
    if (code & 0x40) {
      add(s, offset, GfxDeclType::Color, GfxDeclUsage::Color, 0);
      offset = uint16_t(offset + 4);
    }
    if (code & 0x80) {
      add(s, offset, GfxDeclType::Color, GfxDeclUsage::Color, 1);
      offset = uint16_t(offset + 4);
    }
    // Bit 0x800 means eight sets whatever the lower bits say; otherwise bits 8 to 10 hold the
    // count.
    uint32_t sets = (code & 0x800) ? 8 : (code >> 8) & 7;
    static const uint8_t kTypes[4] = {GfxDeclType::Float2, GfxDeclType::Float3, GfxDeclType::Float4,
                                      GfxDeclType::Float1};
    static const uint16_t kSizes[4] = {8, 12, 16, 4};
    for (uint32_t j = 0; j < sets; ++j) {
      // Two bits for each set, from bit 16 up, index both tables: code 0x10100 gives 1, so three
      // floats and 12 bytes.
      uint32_t sizeBits = (code >> (16 + 2 * j)) & 3;
      add(s, offset, kTypes[sizeBits], GfxDeclUsage::TexCoord, uint8_t(setsBefore + j));
      offset = uint16_t(offset + kSizes[sizeBits]);
    }
    setsBefore += sets;
  }
  GfxVertexDeclaration created = 0;
  GfxResult r = R.device->CreateVertexDeclaration(elements, n, created);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(162, r);
    return false;
  }
  declaration = created;
  return true;
}

void Z_VertexDeclaration::Kill() {
  if (!declaration) return;
  if (R.device) {
    GfxResult r = R.device->ReleaseVertexDeclaration(declaration);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(163, r);
  }
  // Without this a later declaration that got the same device value could be mistaken for the
  // current one.
  if (R.currentDeclaration == declaration) R.currentDeclaration = 0;
  declaration = 0;
}

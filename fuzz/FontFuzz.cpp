// Any bytes given to the font reader load or fail cleanly, with textures on
// the recording device; a reset font leaves no texture behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Z_ByteReader.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "ui/Font.h"

namespace {

int g_window;

bool StartDevice() {
  Z_Rasterizer::SetShowErrorMessages(false);
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  return Z_Rasterizer::Init(s, &g_window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = StartDevice();
  if (!started) std::abort();
  const uint32_t before = Z_TextureManager::ActiveCount();
  {
    Font font;
    Z_ByteReader in(data, size);
    if (font.Read(in)) {
      for (float f = 0.0f; f <= 1.0f; f += 0.125f) {
        const FontPage* page = font.SelectPage(f, 768);
        for (uint32_t c = 0; c < 0x10000; c += 97) (void)Font::FindGlyph(page, uint16_t(c));
      }
    }
    font.Reset();
  }
  if (Z_TextureManager::ActiveCount() != before) std::abort();
  return 0;
}

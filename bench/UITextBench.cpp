// Laying out, queuing and flushing 500 lines of 40 characters a frame through
// the interface's text runs and quad batch (recording device), against a
// plain loop that does the same pixel arithmetic over a sorted glyph array
// into a flat vertex buffer. Target: at least a third of the plain rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitFont.h"
#include "tools/kit/QvxWriter.h"
#include "ui/FontCache.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"

namespace {

constexpr int kLines = 500;
constexpr int kColumns = 40;

// Used both for the font file and for the plain loop, so the two lay out the same glyph widths and
// gaps.
kit::FontPageDesc Page() {
  kit::FontPageDesc p = kit::SolidGlyphPage(15, 32, 126, 8);
  p.spacing = 1;
  p.spaceAdvance = 4;
  return p;
}

std::u16string Line(int i) {
  std::u16string s;
  for (int c = 0; c < kColumns; ++c) s.push_back(char16_t(c % 7 == 6 ? ' ' : 'A' + (i + c) % 26));
  return s;
}

// Writes a one-font archive to the temporary folder and loads it back through the archive and font
// cache. The order matters: the cache needs the opened archive before font 0 can be fetched. Any
// checked step that fails aborts, since no timing would mean anything without the font.
struct Setup {
  FontCache::Handle font = 0;
  float height = 0.0f;
  Setup() {
    if (!StartBenchRasterizer(false)) std::abort();
    kit::QvxWriter writer;
    kit::FontDesc f;
    f.pages.push_back(Page());
    writer.Add(u"Fonts", u"Bench.fnt", kit::BuildFont(f), false);
    const std::string path = (std::filesystem::temp_directory_path() / "vorns-uitext-bench.qvx").string();
    std::string error;
    if (!writer.WriteFile(path, error)) std::abort();
    Z_String zpath;
    zpath = path.c_str();
    const Z_Archive::Handle archive = Z_Archive::Open(zpath, true);
    FontCache::Instance().Init(FontCache::kIndexCount, Z_Archive::FromHandle(archive));
    FontCache::Instance().CreatePool();
    font = FontCache::Instance().Get(0);
    if (!font || !UIManager::InitRendering()) std::abort();
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    // Heights are fractions of the screen height, so this is 16 pixels: on a height of 768 it is
    // about 0.0208.
    height = 16.0f / float(h);
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void BM_TextRunsQueuedAndFlushed(benchmark::State& state) {
  Setup& s = S();
  std::vector<UIText> runs(kLines);
  std::vector<Z_String> texts(kLines);
  for (int i = 0; i < kLines; ++i) {
    // Converted ahead of the loop so that only the text runs' own work is timed.
    texts[i] = Line(i).c_str();
    runs[i].font = s.font;
    runs[i].SetHeight(s.height);
  }
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      runs[i].SetText(texts[i]);
      runs[i].SetPosition(0.0f, float(i % 40 + 1) * 0.025f);
      runs[i].Draw();
    }
    // Flushed in every iteration so that one frame's quads do not pile up in the next.
    UIManager::FlushQuadBatch(false);
  }
  // Blanks count as characters here and in the plain loop, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_TextRunsQueuedAndFlushed)->Unit(benchmark::kMillisecond);

// The plain loop: a sorted array, binary search, the same rounding, four
// vertices a glyph.
void BM_PlainGlyphLoop(benchmark::State& state) {
  const kit::FontPageDesc page = Page();
  std::vector<kit::GlyphDesc> glyphs = page.glyphs;
  // The binary search below needs the glyphs in ascending code order.
  std::sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
  std::vector<std::u16string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(Line(i));
  // Room for a glyph in every column, 500 * 40 * 4 = 80,000 vertices. Blanks write none and the
  // write position restarts each frame, so the end is not passed.
  std::vector<UIQuadVertex> vertices(size_t(kLines) * kColumns * 4);
  const float scale = 1.0f;
  for (auto _ : state) {
    size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
      int32_t pen = 0;
      bool previous = false;
      // 19.2 pixels is 0.025 of a height of 768, the row step of the text runs.
      const float top = float(i % 40) * 19.2f;
      for (char16_t c : lines[i]) {
        if (c == u' ') {
          // Adding 0.5 and truncating rounds a non-negative value to the nearest whole pixel.
          pen += int32_t(std::trunc(float(page.spaceAdvance) * scale + 0.5f));
          // Spacing goes only between two characters that touch. In "AB C" with glyphs of width w,
          // C starts at 2w + 1 + 4: one gap between A and B, then the blank.
          previous = false;
          continue;
        }
        if (previous) pen += int32_t(std::trunc(float(page.spacing) * scale + 0.5f));
        previous = true;
        auto it = std::lower_bound(glyphs.begin(), glyphs.end(), c,
                                   [](const kit::GlyphDesc& g, char16_t code) { return g.code < code; });
        // lower_bound gives the first code not below c, which may be another character; such a c
        // is skipped and draws nothing.
        if (it == glyphs.end() || it->code != c) continue;
        const int32_t advance = int32_t(std::trunc(float(it->width) * scale + 0.5f));
        // Edges lie half a pixel before a whole one: a pen at 9 and an advance of 8 give 8.5 and
        // 16.5.
        const float l = std::trunc(float(pen)) - 0.5f, r = std::trunc(float(pen + advance)) - 0.5f;
        const float t = std::trunc(top) - 0.5f, b = std::trunc(top + 15.0f) - 0.5f;
        UIQuadVertex* v = &vertices[at];
        // Corner order is bottom left, bottom right, top left, top right.
        v[0].x = l, v[0].y = b, v[0].u = it->uLeft, v[0].v = it->vBottom;
        v[1].x = r, v[1].y = b, v[1].u = it->uRight, v[1].v = it->vBottom;
        v[2].x = l, v[2].y = t, v[2].u = it->uLeft, v[2].v = it->vTop;
        v[3].x = r, v[3].y = t, v[3].u = it->uRight, v[3].v = it->vTop;
        at += 4;
        pen += advance;
      }
    }
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_PlainGlyphLoop)->Unit(benchmark::kMillisecond);

}  // namespace

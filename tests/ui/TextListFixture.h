#pragma once
// Text lists and drop-down lists over the kit caches on the recording
// device, owned by a screen that writes down the events it hears.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Clipboard.h"
#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/RecordingRasterizer.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITextList.h"

class EventLogScreen : public UIScreen {
 public:
  void OnControlEvent(int32_t kind, UIWidget*, int32_t) override { heard.push_back(kind); }
  std::vector<int32_t> heard;
};

class TextListFixture : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    caches.Open({});
    static const uint32_t kNoArchives[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(kNoArchives));
    platform::Clipboard::UseMemoryBackend(true);
    platform::Clipboard::ClearMemory();
  }
  void TearDown() override {
    platform::Clipboard::ClearMemory();
    platform::Clipboard::UseMemoryBackend(false);
    UIManager::ReleaseRendering();
    caches.Close();
    RecordingRasterizer::TearDown();
  }
  // At (0.1, 0.1), 0.4 by 0.2: rows 0.05 apart with 17-pixel block text, so
  // four rows fit; bars 0.02 thick with 0.02 arrows and 0.04 thumbs.
  void Prepare(UITextList& l, float w = 0.4f, float h = 0.2f) {
    l.SetOwner(&screen);
    for (UIScrollBar* b : {&l.verticalBar, &l.horizontalBar}) {
      b->SetThickness(0.02f);
      b->SetArrowLength(0.02f);
      b->SetThumbLength(0.04f);
      b->SetSnapToStep(false);
    }
    l.SetFontIndex(0);
    l.SetTextHeight(17.0f / H);
    l.SetRowHeight(0.05f);
    l.SetPosition(0.1f, 0.1f);
    l.SetSize(w, h);
  }
  void Fill(UITextList& l, uint32_t n, const char16_t* text = u"AB") {
    for (uint32_t i = 0; i < n; ++i) l.AddItem(Z_String(text), int32_t(i));
  }
  // The events heard since the last call.
  std::vector<int32_t> Heard() {
    std::vector<int32_t> e;
    e.swap(screen.heard);
    return e;
  }
  std::vector<uint32_t> Selected(const UITextList& l) {
    std::vector<uint32_t> s;
    for (uint32_t i = 0; i < l.ItemCount(); ++i)
      if (l.IsSelected(i)) s.push_back(i);
    return s;
  }
  // The centre of item row i before any scrolling.
  static float RowY(uint32_t i) { return 0.1f + 0.05f * float(i) + 0.025f; }

  KitScreenCaches caches;
  EventLogScreen screen;
};

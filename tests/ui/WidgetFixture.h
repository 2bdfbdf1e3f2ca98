#pragma once
// The widget tests' set-up: the recording device, the kit caches (panel and
// frame pictures, the block font, the text table) with the screens given,
// the interface's batch, and a screen that keeps the events its widgets
// report as {kind, argument} pairs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/RecordingRasterizer.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

using WidgetEvents = std::vector<std::pair<int32_t, int32_t>>;

class EventScreen : public UIScreen {
 public:
  void OnControlEvent(int32_t kind, UIWidget*, int32_t arg) override { events.emplace_back(kind, arg); }
  WidgetEvents Take() {
    WidgetEvents out;
    out.swap(events);
    return out;
  }
  WidgetEvents events;
};

class WidgetFixture : public RecordingRasterizer {
 protected:
  void Open(const std::vector<const ScreenBuilder*>& screens) {
    caches.Open(screens);
    const uint32_t none[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(none));
    opened_ = true;
  }
  void TearDown() override {
    UIManager::ClearScreenStack();
    UIManager::FlushQuadBatch(false);
    if (opened_) {
      UIManager::ReleaseRendering();
      caches.Close();
    }
    RecordingRasterizer::TearDown();
  }
  // How many batch items a draw queues (the queue is emptied afterwards).
  template <typename F>
  static uint32_t Queued(F draw) {
    UIManager::FlushQuadBatch(false);
    draw();
    const uint32_t n = UIManager::QueuedItemCount();
    UIManager::FlushQuadBatch(false);
    return n;
  }

  KitScreenCaches caches;

 private:
  bool opened_ = false;
};

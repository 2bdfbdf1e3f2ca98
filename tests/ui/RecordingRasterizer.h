#pragma once
// The interface tests' rasterizer: display mode 0 over a fresh recording
// device, errors captured instead of shown.
#include <gtest/gtest.h>

#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"

class RecordingRasterizer : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &window_));
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    W = float(w);
    H = float(h);
  }
  void TearDown() override { Z_Rasterizer::Kill(); }
  static platform::GfxRecordingDevice& Device() {
    return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  }

  float W = 0.0f, H = 0.0f;  // the render size in pixels

 private:
  int window_ = 0;
};

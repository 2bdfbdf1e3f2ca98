/*
 * Checks the wording of error codes and device results, the message joined from them, and the path
 * of a report to its callback. The first two tests are plain lookups and need no set-up. The later
 * ones install a callback, send a report through ReportError and look at what the callback left
 * behind, in ErrorLog or in the Z_RasterizerServices flags. The callbacks are static state of the
 * rasterizer and outlive a test, so the tests that install one also take the error callback away
 * again.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/Z_Rasterizer.h"
#include "RasterizerTestSupport.h"

namespace {

// Closes every message checked below, even when the result adds no text of its own. It begins with
// its own line breaks, so it is appended without a separator.
const char kDriverRequest[] = "\n\nPlease make sure you have the most recent drivers installed for your video card.\n";

TEST(Z_RasterizerError, EveryCodeHasItsText) {
  // A sample from each group, and the rule every text follows.
  const std::pair<int, const char*> samples[] = {
      {0, "Z_Rasterizer::Init -- Could not create Direct3D object."},
      {14, "Z_Rasterizer::PresentScene -- Present() failed."},
      {19, "Z_Rasterizer::SetRenderTarget(HZTEXTURE renderTexture) -- Could not get texture surface."},
      {38, "Z_Rasterizer::InitMatrices -- GetViewport() failed."},
      {50, "Z_Rasterizer::EnableZBuffer( true ) -- SetRenderState() failed."},
      {87, "Z_Rasterizer::SetTexturePan -- SetTransform() failed."},
      {95, "Z_LightManager::UpdateLight -- SetLight() failed."},
      {109, "Z_Material::SetAsCurrentMaterial -- SetTextureStage(D3DTSS_ALPHAARG0) failed."},
      {151, "Z_Texture::CopyFrameBuffer -- Could not release surface level."},
      {166, "Z_IndexBuffer::Direct3DLock -- Could not lock index buffer."},
      {171, "Z_SwapChain::PresentScene -- Present() failed."},
      {186, "Z_VertexShaderManager::LoadVertexShader -- CreateVertexShader() failed."},
      {188, "Z_Rasterizer::InitDisplayModes -- No supported display modes found."},
      {191, "Z_Rasterizer::CreateDevice -- Reset() failed."},
      {198, "Z_Rasterizer::SetFogDistances -- SetRenderState() failed."},
  };
  for (auto& [code, text] : samples) EXPECT_STREQ(Z_Rasterizer::GetErrorText(code), text) << code;
  const std::string unknown = "Z_Rasterizer -- Unknown error.";
  // Code 40 is the one gap in the range. The unknown text itself starts with Z_, holds the dashes
  // and ends in a full stop, so the three shape checks would let it through; the comparison with
  // it is what catches a missing entry.
  for (int code = 0; code <= 198; ++code) {
    std::string text = Z_Rasterizer::GetErrorText(code);
    if (code == 40) {
      EXPECT_EQ(text, unknown);
      continue;
    }
    EXPECT_NE(text, unknown) << code;
    EXPECT_EQ(text.rfind("Z_", 0), 0u) << code;
    EXPECT_NE(text.find(" -- "), std::string::npos) << code;
    EXPECT_EQ(text.back(), '.') << code;
  }
  // The texts of 176 to 178 come again at 182 to 184, so a text does not lead back to a single
  // code.
  for (int code : {176, 177, 178}) EXPECT_STREQ(Z_Rasterizer::GetErrorText(code), Z_Rasterizer::GetErrorText(code + 6));
  for (int code : {-1, 199, 250}) EXPECT_EQ(Z_Rasterizer::GetErrorText(code), unknown);
}

TEST(Z_RasterizerError, MessageJoinsCodeTextResultTextAndDriverRequest) {
  EXPECT_EQ(Z_Rasterizer::BuildErrorMessage(15, int32_t(0x8876086Cu)),
            std::string("Z_Rasterizer::ClearBuffers -- Clear() failed. The method call is invalid.") + kDriverRequest);
  EXPECT_EQ(Z_Rasterizer::BuildErrorMessage(250, int32_t(0x8007000Eu)),
            std::string("Z_Rasterizer -- Unknown error. Direct3D could not allocate sufficient memory to complete "
                        "the call.") +
                kDriverRequest);
  // A result outside the table adds nothing; nor does success.
  EXPECT_EQ(Z_Rasterizer::BuildErrorMessage(12, int32_t(0x80001234u)),
            std::string(Z_Rasterizer::GetErrorText(12)) + kDriverRequest);
  EXPECT_STREQ(Z_Rasterizer::GetErrorDescription(0), "");
  // A description brings its own leading space, which parts it from the code's text. Each match
  // adds 1, and an empty description yields its terminator and adds 0, so 9 means that all nine
  // results are known.
  int described = 0;
  for (uint32_t r : {0x80004005u, 0x80070057u, 0x8876017Cu, 0x88760818u, 0x8876081Fu, 0x88760821u, 0x88760826u,
                     0x88760868u, 0x8876086Bu})
    described += Z_Rasterizer::GetErrorDescription(int32_t(r))[0] == ' ';
  EXPECT_EQ(described, 9);
}

TEST(Z_RasterizerError, ReportGoesToTheCallbackWithCodeAndResult) {
  ErrorLog::Install();
  Z_Rasterizer::ReportError(49, int32_t(0x8876086Cu));
  ASSERT_EQ(ErrorLog::Reports().size(), 1u);
  EXPECT_EQ(ErrorLog::Reports()[0].first, 49);
  EXPECT_EQ(ErrorLog::Reports()[0].second, int32_t(0x8876086Cu));
  // Without a callback and with boxes off a report has no effect at all.
  Z_Rasterizer::SetErrorCallback(nullptr, 0);
  Z_Rasterizer::ReportError(49, 0);
  EXPECT_EQ(ErrorLog::Reports().size(), 1u);
}

}  // namespace

#include "render/Z_RasterizerServices.h"

namespace {

TEST(Z_RasterizerServices, StandInsEndTheGameOnErrorAndRebuildAfterReset) {
  EXPECT_EQ(Z_RasterizerServices::poolCapacities.textures, 2048u);
  EXPECT_EQ(Z_RasterizerServices::poolCapacities.swapChains, 0u);
  Z_RasterizerServices::InstallStandIns();
  Z_RasterizerServices::quitRequested = false;
  Z_Rasterizer::ReportError(14, int32_t(0x8876017Cu));
  EXPECT_TRUE(Z_RasterizerServices::quitRequested);

  // Compared against the count so far, as the static counter may already have moved. While
  // battleLoading is set the callback just marks the rebuild as pending; the call after loading
  // does it.
  int before = Z_RasterizerServices::rebuildCount;
  Z_RasterizerServices::battleLoading = true;
  Z_RasterizerServices::AfterResetCallback(0);
  EXPECT_TRUE(Z_RasterizerServices::rebuildPending);
  EXPECT_EQ(Z_RasterizerServices::rebuildCount, before);
  Z_RasterizerServices::battleLoading = false;
  Z_RasterizerServices::AfterResetCallback(0);
  EXPECT_EQ(Z_RasterizerServices::rebuildCount, before + 1);
  Z_Rasterizer::SetErrorCallback(nullptr, 0);
  Z_Rasterizer::SetAfterResetCallback(nullptr, 0);
}

}  // namespace

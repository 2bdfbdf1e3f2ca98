// Reporting of failed device calls: one numbered message per failure, shown
// when message boxes are on and handed to the application's error callback.
// The caller always carries on.
#include "platform/GfxMessageBox.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

std::string Z_Rasterizer::BuildErrorMessage(int code, int32_t result) {
  std::string text = GetErrorText(code);
  text += GetErrorDescription(result);
  text += "\n";
  text += "\n";
  text += "Please make sure you have the most recent drivers installed for your video card.\n";
  return text;
}

void Z_Rasterizer::ReportError(int code, int32_t result) {
  if (g_rasterizer.showErrorMessages) {
    std::string text = BuildErrorMessage(code, result);
    platform::GfxShowMessageBox("Z_Rasterizer Error", text.c_str(), g_rasterizer.window);
  }
  if (g_rasterizer.errorCallback) g_rasterizer.errorCallback(g_rasterizer.errorUser, code, result);
}

void Z_Rasterizer::SetErrorCallback(ErrorCallback callback, uint32_t user) {
  g_rasterizer.errorCallback = callback;
  g_rasterizer.errorUser = user;
}

void Z_Rasterizer::SetShowErrorMessages(bool show) { g_rasterizer.showErrorMessages = show; }

/*
 * Drives two singletons, a box and a dome, so that level set-up and scripts can treat them as one
 * sky. Set-up creates both and then enables one; the single-texture and colour calls later ask
 * which is enabled, box first, and go there. The side and top textures go to the box, and the
 * cloudy texture and wrap to the dome, whichever one shows.
 */
#include "terrain/SkyOperations.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "terrain/SkyBox.h"
#include "terrain/SkyDome.h"

bool SetUpSky(const SkySettings& settings) {
  SkyBox& box = SkyBox::Instance();
  SkyDome& dome = SkyDome::Instance();
  box.Create();
  const bool domeCreated = dome.Create();
  // Both skies have been through Create by now, but without a record the choice of sky, the colour
  // and the wrap in the settings are not applied.
  if (settings.record == -1) return domeCreated;
  if (settings.useSkyBox) {
    box.SetEnabled(true);
    dome.SetEnabledFlag(false);
    if (const Table147Record* r = GetSkyBoxRecord(settings.record))
      box.SetFaceTextures(r->posYTexture.Int(), r->posXTexture.Int(), r->negYTexture.Int(), r->negXTexture.Int(),
                          r->topTexture.Int(), r->bottomTexture.Int());
    box.SetColorValue(settings.colour);
    // Comes last so that the rebuild runs with the textures and colour just set.
    box.RebuildGeometry();
  } else {
    box.SetEnabledFlag(false);
    dome.SetEnabledFlag(true);
    // The sky-dome record: the sky texture, then the cloudy one.
    if (const NameTwoValueRecord* r = GetSkyDomeRecord(settings.record)) {
      dome.SetTexture(r->value1.Int());
      dome.SetCloudyTexture(r->value2.Int());
    }
    dome.SetColor(settings.colour);
    dome.SetTextureWrap(settings.wrapU, settings.wrapV);
  }
  return domeCreated;
}

void EnableSky() {
  SkyBox::Instance().SetEnabled(true);
  SkyDome::Instance().SetEnabledFlag(false);
}

// Hands over to the dome instead of hiding both skies.
void DisableSky() {
  SkyBox::Instance().SetEnabledFlag(false);
  SkyDome::Instance().SetEnabledFlag(true);
}

void SetSkyTexture(int32_t texture) {
  if (SkyBox::Instance().IsEnabled()) SkyBox::Instance().SetTexture(texture);
  else if (SkyDome::Instance().IsEnabled()) SkyDome::Instance().SetTexture(texture);
}

void SetSkyTexture(int32_t sides, int32_t top) { SkyBox::Instance().SetTextures(sides, top, -1); }

void SetSkyColor(float r, float g, float b) {
  const uint32_t colour = Z_Color(r, g, b).argb;
  SkyBox& box = SkyBox::Instance();
  if (box.IsEnabled()) {
    box.SetColorValue(colour);
    // The box is rebuilt only when it has both buffers; otherwise just the value is set.
    if (box.VertexBuffer() && box.IndexBuffer()) box.RebuildGeometry();
  } else if (SkyDome::Instance().IsEnabled()) {
    SkyDome::Instance().SetColor(colour);
  }
}

void SetSkyDomeCloudyTexture(int32_t texture) { SkyDome::Instance().SetCloudyTexture(texture); }

void SetSkyDomeTextureWrap(float u, float v) { SkyDome::Instance().SetTextureWrap(u, v); }

void RestoreSkyAfterDeviceLoss() {
  // The hidden sky is refilled too: its buffers came back empty, and a script
  // may switch to it later without anything else filling them.
  if (SkyBox::Instance().IsCreated()) SkyBox::Instance().RebuildGeometry();
  if (SkyDome::Instance().IsCreated()) SkyDome::Instance().RebuildGeometry();
}

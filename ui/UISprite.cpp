/*
 * Keeps a rectangle in screen fractions, turns it into pixel edges whenever it changes, and
 * supplies its vertices and batch state for drawing. The setters update the base quad's vertices
 * at once, but a change of render size takes effect only through Relayout or the next setter.
 * Texture coordinates of a bound animation are laid over a copy of the vertices at the moment they
 * are written out.
 */
#include "ui/UISprite.h"

#include <cstring>

#include "render/Z_Rasterizer.h"
#include "ui/UIManager.h"

namespace {

void ScreenSize(float& w, float& h) {
  int iw = 0, ih = 0;
  Z_Rasterizer::GetScreenSize(iw, ih);
  w = float(iw > 0 ? iw : 0);
  h = float(ih > 0 ? ih : 0);
}

}  // namespace

// The batch queue gets a pointer to this sprite, so the sprite must stay in place until the flush.
void UISprite::Draw(bool force) {
  if (force || color.Alpha() > 0) UIManager::QueueBatchItem(this);
}

void UISprite::Relayout() {
  float W, H;
  ScreenSize(W, H);
  pixelX = W * x;
  pixelY = H * y;
  pixelWidth = W * width;
  pixelHeight = H * height;
  UpdateEdges();
}

void UISprite::SetPosition(float nx, float ny) {
  float W, H;
  ScreenSize(W, H);
  x = nx;
  y = ny;
  pixelX = W * x;
  pixelY = H * y;
  UpdateEdges();
}

void UISprite::SetSize(float w, float h) {
  float W, H;
  ScreenSize(W, H);
  width = w;
  height = h;
  pixelWidth = W * w;
  pixelHeight = H * h;
  UpdateEdges();
}

void UISprite::SetWidth(float w) { SetSize(w, height); }

void UISprite::SetHeight(float h) { SetSize(width, h); }

void UISprite::SetZ(float nz) {
  z = nz;
  SetVertexZ(nz);
}

void UISprite::SetColor(const Z_Color& c) {
  color = c;
  SetVertexColor(c);
  UpdateTranslucency();
}

void UISprite::SetAnimation(uint32_t handle) {
  if (handle) animation.SetAnimation(handle);
  else animation.Reset();
  UpdateTranslucency();
}

void UISprite::UpdateEdges() { SetEdges(pixelX, pixelY, pixelX + pixelWidth, pixelY + pixelHeight); }

// UV animations carry no translucency of their own here: the colour's alpha decides.
void UISprite::UpdateTranslucency() { translucent = color.Alpha() < 255; }

void UISprite::CurrentVertices(UIQuadVertex out[4]) const {
  // The stored vertices are left alone, so their own coordinates return when the animation is
  // unbound.
  std::memcpy(out, vertices_, sizeof vertices_);
  if (!animation.GetAnimation()) return;
  const float(&uv)[4][2] = animation.UVs();
  for (int i = 0; i < 4; ++i) {
    out[i].u = uv[i][0];
    out[i].v = uv[i][1];
  }
}

void UISprite::WriteVertices(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex) const {
  UIQuadVertex current[4];
  CurrentVertices(current);
  WriteQuad(current, vertices, indices, baseIndex);
}

void UISprite::WriteVerticesMapped(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex,
                                   const int32_t fromRect[4], const int32_t toRect[4]) const {
  UIQuadVertex current[4];
  CurrentVertices(current);
  WriteQuadMapped(current, vertices, indices, baseIndex, fromRect, toRect);
}

UIBatchState UISprite::GetBatchState() const {
  return UIBatchState{animation.GetAnimation() ? animation.GetTexture() : texture, translucent, blend, extra};
}

// Moves the coordinates of the top and bottom corners along the line between them. With no
// animation, a cut from 0.25 to 1 gives the top corners v 0.25 and leaves the bottom ones at 1.
// That case starts from the whole picture, so repeated cuts do not add up.
void UISprite::CutPicture(float f0, float f1) {
  float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
  if (animation.GetAnimation()) {
    animation.ApplyFrame();
    animation.CopyUVs(uv);
  }
  // Corners 0 and 1 are the bottom ones, 2 and 3 the top ones.
  float cut[4][2];
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 2; ++k) {
      const float topUV = uv[2 + c][k], bottomUV = uv[c][k];
      cut[2 + c][k] = topUV + (bottomUV - topUV) * f0;
      cut[c][k] = topUV + (bottomUV - topUV) * f1;
    }
  }
  // With an animation bound the cut has to go into the player, because CurrentVertices would
  // replace coordinates stored in the vertices.
  if (animation.GetAnimation()) {
    for (uint32_t s = 0; s < 4; ++s) animation.SetCornerUV(s, cut[s]);
  } else {
    SetTexCoords(cut[0], cut[1], cut[2], cut[3]);
  }
}

/*
 * Places a model in front of the interface's camera, animates and draws it, and tests its mesh
 * boxes against a pointer or a rectangle. The setters only store position, turn, scale and colour;
 * ComputeWorld combines the first three for Update and for both tests, so that these agree on
 * where the model is. The model and the render texture can arrive in either order, so SetModel and
 * EnsureRenderTexture both hand the texture to the instance. The texture depends on the group key,
 * the texture slot and the view animation, and is dropped when the descriptor changes one of them.
 */
#include "ui/UIModelView.h"

#include <algorithm>

#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Frustum.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Rect.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationCache.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "ui/UIGlobals.h"
#include "ui/UIManager.h"
#include "ui/UIModelViewDescriptor.h"

namespace {

// The render texture's format: 16-bit R5G6B5.
constexpr uint32_t kRenderTextureFormat = 23;

// A negative size counts as 0, so callers can scale fractions by it without turning them round.
void PixelScreenSize(float& w, float& h) {
  int iw = 0, ih = 0;
  Z_Rasterizer::GetScreenSize(iw, ih);
  w = float(iw > 0 ? iw : 0);
  h = float(ih > 0 ? ih : 0);
}

}  // namespace

// The instance object exists from here on, empty until SetModel loads it, which is why SetModel
// calls it without a null check.
UIModelView::UIModelView() : instance(std::make_unique<Z_ModelInstance>()) { members.Init(8, 8); }

// The default constructor runs first because the assignment releases resources, which needs the
// instance made and the handles at 0.
UIModelView::UIModelView(const UIModelView& o) : UIModelView() { *this = o; }

UIModelView& UIModelView::operator=(const UIModelView& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  // The old texture must go before the new keys come in: EnsureRenderTexture below keeps a texture
  // it finds and would not make one for the copied keys.
  ReleaseResources();
  // Members are widgets of the screen that builds it; a copy starts without.
  members.Init(8, 8);
  instancePosition = o.instancePosition;
  instanceColor = o.instanceColor;
  SetRotation(o.rotation);
  // Both scales as they are: the last set values start at 0 while the
  // instance's start at 1, and a copy of a fresh view must not shrink to nothing.
  for (int i = 0; i < 3; ++i) {
    scale[i] = o.scale[i];
    instanceScale[i] = o.instanceScale[i];
  }
  groupKey = o.groupKey;
  textureSlot = o.textureSlot;
  viewAnimation = o.viewAnimation;
  SetModel(o.modelIndex);
  EnsureRenderTexture();
  return *this;
}

// The qualified name states that this class's own release runs, as virtual calls in a destructor
// do not reach derived classes.
UIModelView::~UIModelView() { UIModelView::ReleaseResources(); }

bool UIModelView::Attach(const UIWidgetDescriptor* d) {
  if (!UIWidget::Attach(d)) return false;
  EnsureRenderTexture();
  return true;
}

void UIModelView::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  // The type check guards the cast below; with another kind of descriptor only the base's part is
  // applied.
  if (!descriptor || descriptor->GetType() != kWidgetModelView) return;
  const auto& d = *static_cast<const UIModelViewDescriptor*>(descriptor);
  SetRotation(d.rotation);
  SetScaleX(d.scaleX);
  SetScaleY(d.scaleY);
  SetScaleZ(d.scaleZ);
  SetModel(d.modelIndex);
  const int32_t slot = int32_t(d.textureSlot);
  // A texture made for other keys is not the one these ask for.
  if (d.viewportGroupKey != groupKey || d.animationIndex != viewAnimation || slot != textureSlot)
    ReleaseRenderTexture();
  // The keys change only after the release above, because ReleaseRenderTexture looks for the
  // borrowed texture under the old slot. Going from slot 0 to 2, it has to clear slot 0.
  groupKey = d.viewportGroupKey;
  textureSlot = slot;
  viewAnimation = d.animationIndex;
  EnsureRenderTexture();
}

// Each handle is set to 0 once released, so a second call does nothing.
void UIModelView::ReleaseRenderTexture() {
  // The instance borrowed it: take it back before it goes.
  if (renderTexture && IsLoaded() && instance->GetTexture(uint32_t(textureSlot)) == renderTexture)
    instance->SetTextureOverride(0, uint32_t(textureSlot));
  if (renderTexture) Z_TextureManager::ReleaseTexture(renderTexture);
  renderTexture = 0;
  if (viewAnimationHandle) UVAnimationCache::Instance().Release(viewAnimationHandle);
  viewAnimationHandle = 0;
}

void UIModelView::ReleaseResources() {
  // With the instance released first, IsLoaded is false and ReleaseRenderTexture has no override
  // to take back.
  if (instance && instance->IsInitialised()) instance->Release();
  ReleaseRenderTexture();
}

void UIModelView::EnsureRenderTexture() {
  if (groupKey == -1 || viewAnimation < 0) return;
  if (!renderTexture) {
    // A handle left from an earlier try that found no usable texture is used again, so repeated
    // calls do not acquire a second use.
    if (!viewAnimationHandle) viewAnimationHandle = UVAnimationCache::Instance().Acquire(uint32_t(viewAnimation));
    const UVAnimation* a = viewAnimationHandle ? UVAnimationCache::Instance().Get(viewAnimationHandle) : nullptr;
    const Z_Texture* t = a && a->texture ? Z_TextureManager::GetTexture(a->texture) : nullptr;
    // The new texture copies the size of the animation's own, so that must exist and have sides
    // from 1 to 4096. Otherwise renderTexture stays 0 and a later call tries again.
    if (!t || t->width == 0 || t->height == 0 || t->width > kMaxTextureSide || t->height > kMaxTextureSide) return;
    renderTexture = Z_TextureManager::CreateTexture(t->width, t->height, kRenderTextureFormat, true);
    if (!renderTexture) return;
  }
  // This also runs for a texture made earlier, which is how an instance loaded since then gets it.
  if (IsLoaded()) instance->SetTextureOverride(renderTexture, uint32_t(textureSlot));
}

bool UIModelView::IsLoaded() const { return instance && instance->IsInitialised(); }

void UIModelView::SetModel(int32_t index) {
  if (index == modelIndex) return;
  // The index is kept even if Init fails below: modelIndex tells which model was asked for,
  // IsLoaded whether it is there.
  modelIndex = index;
  if (instance->IsInitialised()) instance->Release();
  if (index == -1) return;
  if (!instance->Init(index, &UIManager::RenderContext(), 0, nullptr, nullptr)) {
    instance->Release();
    return;
  }
  // A fresh instance has the model's own textures again.
  if (renderTexture) instance->SetTextureOverride(renderTexture, uint32_t(textureSlot));
}

void UIModelView::SetRotation(const Z_Quaternion& q) {
  rotation = q;
  // ComputeWorld and MeshBox read this one; rotation holds the last value set, which a copy starts
  // from.
  instanceRotation = q;
}

void UIModelView::SetScaleX(float s) { scale[0] = instanceScale[0] = s; }
void UIModelView::SetScaleY(float s) { scale[1] = instanceScale[1] = s; }
void UIModelView::SetScaleZ(float s) { scale[2] = instanceScale[2] = s; }

void UIModelView::SetPositionVector(const Z_Vector& v) {
  UIWidget::SetPositionVector(v);
  // An offset along the camera's axes, not a world position; ComputeWorld converts it.
  instancePosition = v;
}

void UIModelView::SetColor(const Z_Color& c) {
  color = c;
  // Draw passes this to the instance, so a new colour shows from the next Draw.
  instanceColor = c;
}

void UIModelView::ComputeWorld(Z_Matrix& out) const {
  const Z_Vector& eye = UIGlobals::eyePosition;
  const Z_Vector& r = UIGlobals::cameraRight;
  const Z_Vector& u = UIGlobals::cameraUp;
  const Z_Vector& b = UIGlobals::cameraBack;
  const float x = instancePosition.x, y = instancePosition.y, z = instancePosition.z;
  // The eye plus x steps right, y back and z up. With the eye at (10, 0, 5), right (1, 0, 0), back
  // (0, -1, 0) and up (0, 0, 1), the position (2, 3, 1) gives (12, -3, 6). The rotation is used as
  // it is, without the camera's axes.
  const Z_Vector p{eye.x + x * r.x + y * b.x + z * u.x, eye.y + x * r.y + y * b.y + z * u.y,
                   eye.z + x * r.z + y * b.z + z * u.z, 1.0f};
  out = Z_Matrix(p, instanceRotation);
  out.ScaleBy(instanceScale[0], instanceScale[1], instanceScale[2]);
}

void UIModelView::Update(uint32_t now) {
  UIWidget::Update(now);
  if (!IsLoaded()) return;
  Z_Matrix world;
  // Computed anew on each update, so the model follows the camera when the globals change.
  ComputeWorld(world);
  instance->UpdateAnimation(now, false, false, -1);
  instance->Update(now, world);
}

void UIModelView::Draw() {
  if (!IsLoaded()) return;
  // Alpha 0 to 255 becomes opacity 0 to 1; 51 gives 0.2.
  instance->SetOpacity(0, float(instanceColor.Alpha()) / 255.0f, true);
  instance->SetSpecularColor(0, Z_ColorFloat(instanceColor), true);
  instance->Render(0);
}

void UIModelView::Prepare(int32_t) {
  if (!IsLoaded()) return;
  Z_Matrix identity;
  identity.Identity();
  for (uint32_t i = 0; i < instance->GetMeshCount(); ++i) Z_Rasterizer::SetWorldMatrix(identity);
}

bool UIModelView::MeshBox(uint32_t i, const Z_Matrix& world, Z_OrientedBox& out) const {
  if (!instance->GetMeshOrientedBox(i, out)) return false;
  // The box comes in model units, so its half extents need the scale here, while the centre gets
  // it through the world matrix. A half extent of 2 at scale 1.5 becomes 3.
  out.halfExtents.x *= instanceScale[0];
  out.halfExtents.y *= instanceScale[1];
  out.halfExtents.z *= instanceScale[2];
  Z_Matrix::TransformPoint(world, out.centre);
  out.centre.w = 1.0f;
  // Mesh boxes are axis-aligned in model space: the instance's turn is theirs.
  out.orientation = instanceRotation;
  return true;
}

bool UIModelView::HitTest(float x, float y) const {
  if (!IsLoaded()) return false;
  float W, H;
  PixelScreenSize(W, H);
  Z_Vector direction;
  // x and y are fractions of the screen: on 1920 by 1080, (0.5, 0.25) is pixel (960, 270).
  Z_Rasterizer::GetPickRay(Z_Rect(0.0f, 0.0f, W, H), int(W * x), int(H * y), direction);
  Z_Matrix world;
  ComputeWorld(world);
  for (uint32_t i = 0; i < instance->GetMeshCount(); ++i) {
    Z_OrientedBox box;
    // The first box hit decides. Boxes are tested, not triangles, so a point just beside the
    // visible surface can still hit.
    if (MeshBox(i, world, box) && box.IntersectsRay(UIGlobals::eyePosition, direction, false)) return true;
  }
  return false;
}

bool UIModelView::IntersectsRect(float left, float top, float right, float bottom) const {
  if (!IsLoaded()) return false;
  float W, H;
  PixelScreenSize(W, H);
  const Z_Rect pixels(W * left, H * top, W * right, H * bottom);
  Z_Frustum frustum;
  Z_Rasterizer::BuildViewFrustum(frustum, pixels);
  Z_Matrix world;
  ComputeWorld(world);
  for (uint32_t i = 0; i < instance->GetMeshCount(); ++i) {
    Z_OrientedBox box;
    if (!MeshBox(i, world, box)) continue;
    const float radius =
        std::max(box.halfExtents.x, std::max(box.halfExtents.y, box.halfExtents.z)) * 1.4142135f;
    // A mesh out of this part of the view cannot overlap it; the others may.
    if (!frustum.IntersectsSphere(box.centre, radius)) continue;
    Z_Matrix pose;
    box.GetPose(pose);
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (int c = 0; c < 8; ++c) {
      // The three low bits of c choose the sign on each axis, so 0 to 7 gives all eight corners; c
      // = 5 is +x, -y, +z.
      Z_Vector corner{(c & 1) ? box.halfExtents.x : -box.halfExtents.x,
                      (c & 2) ? box.halfExtents.y : -box.halfExtents.y,
                      (c & 4) ? box.halfExtents.z : -box.halfExtents.z, 1.0f};
      Z_Matrix::TransformPoint(pose, corner);
      int px = 0, py = 0;
      Z_Rasterizer::WorldToScreen(corner, px, py);
      // The first corner sets all four limits; starting from the zeros above would stretch the
      // range to pixel 0.
      if (c == 0 || float(px) < minX) minX = float(px);
      if (c == 0 || float(px) > maxX) maxX = float(px);
      if (c == 0 || float(py) < minY) minY = float(py);
      if (c == 0 || float(py) > maxY) maxY = float(py);
    }
    // Touching edges count as overlap: a box spanning 100 to 200 meets a rectangle starting at
    // 200. The corners' upright bounds are compared, so a turned box can match where its outline
    // does not.
    if (minX <= pixels.maxX && pixels.minX <= maxX && minY <= pixels.maxY && pixels.minY <= maxY) return true;
  }
  return false;
}

bool UIModelView::GetTextureRect(int32_t out[4]) const {
  if (!renderTexture || !viewAnimationHandle) return false;
  const UVAnimation* a = UVAnimationCache::Instance().Get(viewAnimationHandle);
  const Z_Texture* t = a && a->texture ? Z_TextureManager::GetTexture(a->texture) : nullptr;
  if (!t) return false;
  float uv[4][2];
  a->GetFrameUVs(0, uv, 0, 0);
  // The render texture was made with this same size, so the rectangle fits it too. Fractions of a
  // pixel are cut off: on a width of 256, u = 0.25 gives 64 and u = 0.999 gives 255.
  const float W = float(t->width), H = float(t->height);
  // Corner slots: 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right.
  out[0] = int32_t(W * uv[2][0]);
  out[2] = int32_t(W * uv[3][0]);
  out[1] = int32_t(H * uv[2][1]);
  out[3] = int32_t(H * uv[0][1]);
  return true;
}

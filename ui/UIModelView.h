#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_Color.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "ui/UIWidget.h"

using HZTEXTURE = uint32_t;
class Z_ModelInstance;
struct Z_Matrix;
struct Z_OrientedBox;

// An animated model shown in the screen's 3D pass, placed relative to the
// interface's camera frame (x right, y back towards the viewer, z up). It
// can carry the widgets of a control group: the screen draws them into the
// view's render texture, which stands in for one texture slot of the model,
// so they appear on the model's surface. It takes no input and is no tab stop.
class UIModelView : public UIWidget {
 public:
  // Render textures larger than this on a side are not made.
  static constexpr uint32_t kMaxTextureSide = 4096;

  UIModelView();
  // The copy loads its own instance of the same model; its members and
  // render texture are its own to make.
  UIModelView(const UIModelView& other);
  UIModelView& operator=(const UIModelView& other);
  ~UIModelView() override;

  // The base; the render texture is made once both the group key and the
  // view animation are set (normally by the descriptor, which comes later).
  bool Attach(const UIWidgetDescriptor* d) override;
  void ApplyDescriptor() override;
  // The instance, the render texture and the view animation, once each.
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  void SetPositionVector(const Z_Vector& v) override;
  void SetColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetModelView; }
  bool Is3D() const override { return true; }
  bool IsTabStop() const override { return false; }
  // Queues the instance on the interface's render context.
  void Draw() override;
  void Prepare(int32_t value) override;
  // A pick ray from the interface's eye against the meshes' boxes.
  bool HitTest(float x, float y) const override;
  // The meshes' projected boxes against the rectangle (fractions).
  bool IntersectsRect(float left, float top, float right, float bottom) const override;

  void SetRotation(const Z_Quaternion& q);
  void SetScaleX(float s);
  void SetScaleY(float s);
  void SetScaleZ(float s);
  // Nothing for the current index; else the instance is released and, for
  // an index other than -1, loaded again in the interface's render context.
  void SetModel(int32_t index);
  bool IsLoaded() const;
  Z_ModelInstance* GetInstance() const { return instance.get(); }
  int32_t GetGroupKey() const { return groupKey; }
  // The rectangle of the view animation's frame 0 on its texture, in pixels
  // {left, top, right, bottom}; false without a render texture.
  bool GetTextureRect(int32_t out[4]) const;

  std::unique_ptr<Z_ModelInstance> instance;
  Z_Vector instancePosition{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion instanceRotation;
  float instanceScale[3] = {1.0f, 1.0f, 1.0f};
  Z_Color instanceColor{0xFFFFFFFFu};
  Z_Quaternion rotation;
  float scale[3] = {0.0f, 0.0f, 0.0f};
  int32_t modelIndex = -1;
  int32_t groupKey = -1;
  int32_t textureSlot = 0;
  int32_t viewAnimation = -1;
  // The widgets the model view draws; they are flagged as children.
  Z_List<UIWidget> members;
  uint32_t viewAnimationHandle = 0;
  HZTEXTURE renderTexture = 0;

 private:
  // Makes the render texture when both keys are set and there is none yet,
  // and hands it to a loaded instance.
  void EnsureRenderTexture();
  void ReleaseRenderTexture();
  void ComputeWorld(Z_Matrix& out) const;
  // Mesh i's box in world space; false without the mesh.
  bool MeshBox(uint32_t i, const Z_Matrix& world, Z_OrientedBox& out) const;
};

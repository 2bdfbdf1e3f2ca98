#pragma once
#include "foundation/Z_List.h"
#include "ui/UIWidget.h"

using HZTEXTURE = uint32_t;

// A model shown in the screen's scene, which can also carry the widgets of a
// control group drawn into its render texture. For now it keeps its member
// list, its group key and a render texture (none), and draws nothing.
class UIModelView : public UIWidget {
 public:
  UIModelView();
  UIModelView(const UIModelView& other);
  UIModelView& operator=(const UIModelView& other);

  int32_t GetType() const override { return kWidgetModelView; }
  bool IsTabStop() const override { return false; }
  bool Is3D() const override { return true; }
  // The base, then the group key of the descriptor.
  void ApplyDescriptor() override;

  int32_t GetGroupKey() const { return groupKey; }
  // The rectangle of the render texture the members are drawn into, in pixels
  // {left, top, right, bottom}; false without a render texture.
  bool GetTextureRect(int32_t out[4]) const;

  // The widgets the model view draws; they are flagged as children.
  Z_List<UIWidget> members;
  int32_t groupKey = -1;
  HZTEXTURE renderTexture = 0;
};

#pragma once
// What every demo screen definition is made with: a builder that files each
// control under its widget type's block, a still (one-key) timeline, and the
// keys that place a control at a rectangle of the screen.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIWidgetDescriptor.h"
#include "ui/UIWidgetKey.h"

namespace kit {

constexpr uint32_t kMenuBuilderWhite = 0xFFFFFFFFu;

class MenuBuilder {
 public:
  template <typename D>
  D& Add(int32_t widgetType, int32_t id, uint32_t layer) {
    uint32_t block = 0;
    while (block < ScreenDefinition::kWidgetBlockCount && ScreenDefinition::BlockWidgetType(block) != widgetType)
      ++block;
    std::unique_ptr<UIWidgetDescriptor> d = ScreenDefinition::CreateDescriptor(widgetType);
    d->key = d->id = id;
    d->layer = layer;
    d->tabIndex = -1;
    D& out = static_cast<D&>(*d);
    blocks_[block].push_back(std::move(d));
    return out;
  }
  void Into(ScreenDefinition& def) const {
    for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
      if (blocks_[b].empty()) continue;
      def.PrepareBlock(b, uint32_t(blocks_[b].size()));
      for (const auto& d : blocks_[b]) def.AddDescriptor(b, *d);
    }
  }

 private:
  std::vector<std::unique_ptr<UIWidgetDescriptor>> blocks_[ScreenDefinition::kWidgetBlockCount];
};

// A timeline of one key: the control stands still.
template <typename D>
void MenuStill(D& d, const typename D::KeyType& key) {
  d.keySet.Free();
  d.keySet.keys.reset(new typename D::KeyType[1]);
  d.keySet.count = 1;
  d.keySet.keys[0] = key;
  d.keyTrack.ResetKeepSizes();
  d.keySet.Enter(d.keyTrack);
}

// A key at a rectangle (any type with x, y, width and height as fractions of
// the screen) in one colour, enabled or not.
template <typename K, typename R>
K MenuKey(const R& r, uint32_t argb = kMenuBuilderWhite) {
  K k;
  k.position = Z_Vector{r.x, r.y, 0.0001f, 1.0f};
  k.width = r.width;
  k.height = r.height;
  k.color = k.disabledColor = Z_Color(argb);
  return k;
}

// The same at a rectangle given by its corner and size.
template <typename K>
K MenuKey(float x, float y, float width, float height, uint32_t argb = kMenuBuilderWhite) {
  struct {
    float x, y, width, height;
  } r{x, y, width, height};
  return MenuKey<K>(r, argb);
}

// A text key: the control's colour, its text in white.
template <typename R>
UITextColorKey MenuText(const R& r, uint32_t argb = kMenuBuilderWhite) {
  UITextColorKey k = MenuKey<UITextColorKey>(r, argb);
  k.colors[0] = k.colors[1] = Z_Color(kMenuBuilderWhite);
  return k;
}

// Where an effect widget sits over the point (x, y) of the screen, in
// fractions of its width and height, in the space of the interface's own
// effect view (frames without a level): the screen's plane spans -1..1.
inline Z_Vector InterfaceEffectPoint(float x, float y) { return Z_Vector{2.0f * x - 1.0f, 0.0f, 1.0f - 2.0f * y, 1.0f}; }

}  // namespace kit

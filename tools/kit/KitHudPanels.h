#pragma once
#include <cstdint>

class ScreenDefinition;

namespace kit {

// The demo content's two small battle windows beside the console:
// definition 60, the notices in the top-left corner (seven rows of an image
// 2098..2104 and a label 2107..2113, none taking the mouse), and definition
// 12, the heroes' portraits down the left edge (six slots of a portrait
// button, its flash overlay, and the health and second bars with their
// frames, under one region that takes the mouse).
constexpr uint32_t kDemoHintScreen = 60;
constexpr uint32_t kDemoHeroScreen = 12;
// Where the first notice row's label and the hero slots stand (fractions
// of the screen); each next hero slot is one slot height lower.
constexpr float kDemoHintLabelX = 0.045f, kDemoHintRowHeight = 0.03f;
constexpr float kDemoHeroTop = 0.18f, kDemoHeroX = 0.005f, kDemoHeroWidth = 0.055f, kDemoHeroPortraitHeight = 0.068f;
void DemoHintScreen(ScreenDefinition& definition);
void DemoHeroScreen(ScreenDefinition& definition);

}  // namespace kit

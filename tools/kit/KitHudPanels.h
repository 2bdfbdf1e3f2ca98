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
// Definition 57, the cinematic window: the letterbox bars 1804 (top) and
// 1805 (bottom), and two portraits (right: background 1896, frame 1938,
// name 1898; left: 1895, 1937, 1897) above the bottom bar.
constexpr uint32_t kDemoCinematicScreen = 57;
constexpr float kDemoBarHeight = 0.12f;
constexpr float kDemoPortraitTop = 0.62f, kDemoPortraitWidth = 0.2f, kDemoPortraitHeight = 0.24f;
constexpr float kDemoRightPortraitX = 0.78f, kDemoLeftPortraitX = 0.02f;
// Definition 73, the players panel in the top-right corner: background 1909,
// eight swatches 1910..1917 (the looping swatch picture) and labels
// 1918..1925 down it, under one region that takes the mouse.
constexpr uint32_t kDemoPlayersScreen = 73;
constexpr uint32_t kDemoSwatchAnimation = 898;
constexpr float kDemoPlayersX = 0.86f, kDemoPlayersWidth = 0.13f, kDemoSwatchTop = 0.01f;
constexpr float kDemoSwatchHeight = 0.025f, kDemoSwatchGap = 0.005f;
void DemoCinematicScreen(ScreenDefinition& definition);
void DemoPlayersScreen(ScreenDefinition& definition);
void DemoHintScreen(ScreenDefinition& definition);
void DemoHeroScreen(ScreenDefinition& definition);

}  // namespace kit

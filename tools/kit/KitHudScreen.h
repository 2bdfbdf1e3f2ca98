#pragma once
#include <cstdint>

class ScreenDefinition;

namespace kit {

class QvxWriter;

// The demo content's battle console, screen definition 5: every control id
// the HUD fetches, laid out along the bottom quarter of the screen (the
// frame, the minimap frame, the menu and quick buttons, the power display
// with its 21 pips, the three resource plates with their labels, the timer,
// the twelve command buttons), the selection area's controls under it (they
// start faded out), and the hidden version and file-name labels. Its text
// table is the menu table (the version text 9999 and the ready text 9990).
constexpr uint32_t kDemoHudScreen = 5;
// Where the controls a test looks at stand, in fractions of the screen. The
// console keeps to the bottom seventh of the screen, below where the camera's
// target shows.
struct DemoHudRect {
  float x, y, width, height;
};
constexpr DemoHudRect kDemoHudFrame = {0.0f, 0.86f, 1.0f, 0.14f};
// A spot of the frame no other control covers.
constexpr DemoHudRect kDemoHudBareFrame = {0.56f, 0.87f, 0.015f, 0.03f};
// The resource plates 214 (ore), 215 (food) and 216 (population); the
// labels 3, 4 and 5 stand on them.
constexpr DemoHudRect kDemoHudResources[3] = {
    {0.13f, 0.93f, 0.1f, 0.045f}, {0.24f, 0.93f, 0.1f, 0.045f}, {0.35f, 0.93f, 0.1f, 0.045f}};
// The first pip (7); each next one kDemoHudPipStep to its right.
constexpr DemoHudRect kDemoHudFirstPip = {0.275f, 0.875f, 0.009f, 0.025f};
constexpr float kDemoHudPipStep = 0.0115f;
// The buttons 0 (the in-game menu), 1 (the mission log) and 2 (chat).
constexpr DemoHudRect kDemoHudMenuButtons[3] = {
    {0.13f, 0.87f, 0.03f, 0.035f}, {0.165f, 0.87f, 0.03f, 0.035f}, {0.2f, 0.87f, 0.03f, 0.035f}};
// The quick buttons 28 (idle units), 31 (damaged buildings), 32 (alerts).
constexpr DemoHudRect kDemoHudQuickButtons[3] = {
    {0.58f, 0.87f, 0.035f, 0.04f}, {0.62f, 0.87f, 0.035f, 0.04f}, {0.66f, 0.87f, 0.035f, 0.04f}};
constexpr DemoHudRect kDemoHudTimer = {0.46f, 0.93f, 0.1f, 0.045f};
// The selection panel's portrait (47) and its grid slot i (0..15: portraits
// 103 + i, frames 333 + i, bars 135 + i under them), eight a row. A
// building's garrison slots (64..67) take slots 0..3, its queue icons (50,
// 52..57) slots 8..14.
constexpr DemoHudRect kDemoHudPortrait = {0.83f, 0.915f, 0.04f, 0.05f};
constexpr DemoHudRect DemoHudGridSlot(int32_t i) {
  return {0.875f + 0.015f * float(i % 8), 0.917f + 0.04f * float(i / 8), 0.014f, 0.03f};
}
// The command button of slot 0..11 (35 + slot), six a row.
constexpr DemoHudRect DemoHudCommandButton(int32_t slot) {
  return {0.58f + 0.04f * float(slot % 6), 0.915f + 0.04f * float(slot / 6), 0.035f, 0.035f};
}

// The HUD's pictures, 16 x 16, one tint per side (the frame's rim lighter)
// and the flash picture the quick buttons blink with.
constexpr uint32_t kDemoHudTextures[3] = {2810, 2811, 2812};
// Fill colours (0xRRGGBB) of the two sides' pictures and the flash.
constexpr uint32_t kDemoHudColors[3] = {0x2E5FC8u, 0xC0362Au, 0xF0F0A0u};
void AddDemoHudTextures(QvxWriter& writer);
// The HUD's UV animation entries (still pictures of the side textures, the
// flashes and the target marker) below an entry, in order, from where the
// writer stands: called before each block of other animations.
void AddDemoHudAnimations(QvxWriter& writer, uint32_t below);

// without: a control id left out (-1 none).
void DemoHudScreen(ScreenDefinition& definition, int32_t without = -1);

// The battle's tooltip window, screen definition 10: its two panels of 23
// controls each (the ids in kDemoTooltipPanelIds, in the panel's row order:
// title, info, three cost rows, requirement, description) and the extra
// image both share, placed above the console, panel 0 at the left and
// panel 1 at the right. Every control starts hidden until a tooltip shows.
constexpr uint32_t kDemoTooltipScreen = 10;
constexpr int32_t kDemoTooltipPanelIds[2][24] = {
    {277, 278, 279, 280, 281, 289, 288, 290, 291, 293, 292, 294, 295, 297, 296, 298, 300, 285, 284, 282, 286, 287,
     283, 2043},
    {299, 321, 322, 319, 320, 313, 312, 311, 314, 323, 316, 315, 318, 309, 308, 307, 310, 304, 305, 306, 301, 302,
     303, 2043}};
constexpr float kDemoTooltipPanelX[2] = {0.02f, 0.68f};
constexpr float kDemoTooltipPanelWidth = 0.3f;
constexpr float kDemoTooltipPanelTop = 0.3f;
constexpr int32_t kDemoTooltipFirstImage = 409;
// The tooltip pieces' pictures: one tint per side.
constexpr uint32_t kDemoTooltipTextures[2] = {2813, 2814};
constexpr uint32_t kDemoTooltipColors[2] = {0xD8C8A0u, 0x3A2440u};
void DemoTooltipScreen(ScreenDefinition& definition);

}  // namespace kit

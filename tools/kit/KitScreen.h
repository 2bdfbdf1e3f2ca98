#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitAnimation.h"

class ScreenDefinition;
class UIWidgetDescriptor;
class Z_ByteWriter;

namespace kit {
class QvxWriter;
}

namespace kit {

// Screen definition files ("SCRN") from a definition built in code: the
// widget descriptors of every block, tooltip windows, control groups, hit
// regions and timed entries, laid out for any version from 1.00 to 1.09.
// What a version cannot store is left out (blocks, items and fields newer
// than it, descriptor keys before 1.02); files before 1.06 keep the appended
// keyframe colours once in the type part, taken from the first keyframe.
struct ScreenWriteOptions {
  float version = 1.09f;
  // Every byte the reader skips (padding, unused words and fields the
  // version leaves unnamed) is written with this value.
  uint8_t filler = 0;
  // The name every descriptor carries in 1.00 and 1.01 files.
  std::u16string name = u"widget";
};

// A definition that holds one descriptor of every class, each stored field
// (embedded scroll bars and columns included) set to a value of its own, with
// tooltip text ids, an event hook and two keyframes (their appended colours
// alike, so files before 1.06 keep them too); two tooltip windows, two control
// groups, two hit regions and three timed entries with actions.
void FillSampleScreen(ScreenDefinition& definition);
// Every stored field of one descriptor's type part (or parts) and common part
// set to values counted up from seed; keyframes are left alone.
void ScrambleDescriptor(UIWidgetDescriptor& descriptor, uint32_t& seed);

std::vector<uint8_t> BuildScreen(const ScreenDefinition& definition, const ScreenWriteOptions& options = {});
// One descriptor record of its class (common part, type part, extras, keyframes).
void WriteDescriptorRecord(Z_ByteWriter& out, const UIWidgetDescriptor& descriptor, const ScreenWriteOptions& options);

// A widget demo screen (entry 50, no kind's): a full-screen
// background picture (UV animation kDemoStartBackgroundAnimation), the title
// "Vorns" (text 1, bold font), "Start" and "Quit" (texts 2 and 3), all over
// the Text archive's menu table, in white.
constexpr uint32_t kDemoStartScreen = 50;
constexpr uint32_t kDemoStartBackgroundAnimation = kDemoTitlePlateAnimation;
constexpr uint32_t kDemoStartTextColor = 0xFFFFFFFFu;
// Where each of the three texts stands, in fractions of the screen.
struct DemoStartText {
  uint32_t textId;
  float x, y, width, height, textHeight;
};
const DemoStartText* DemoStartTexts();
// The "Start" text is the caption of a push button with the demo button
// faces (hover on) and a tooltip (text 4) that fades in above it after a
// delay; under "Quit" stands a check box with the demo box and mark and the
// caption "Tips" (text 5) to its right. Both in fractions of the screen.
struct DemoStartRect {
  float x, y, width, height;
};
constexpr int32_t kDemoStartButtonId = 2, kDemoStartCheckBoxId = 4;
constexpr DemoStartRect kDemoStartButton = {0.375f, 0.5f, 0.25f, 0.08f};
constexpr DemoStartRect kDemoStartCheckBox = {0.375f, 0.74f, 0.25f, 0.06f};
constexpr float kDemoStartBoxWidth = 0.03f, kDemoStartBoxHeight = 0.04f;
constexpr uint32_t kDemoStartTooltipDelay = 400, kDemoStartTooltipFade = 150;
void DemoStartScreen(ScreenDefinition& definition);
// Entry 56, the message box: a panel (side 1's look, UV animation 440)
// across the middle of the screen, round it the extra control 1600 (a frame,
// 442), over it the text label 1237, white and wrapped, whose text the game
// sets, and under the text the four buttons OK 1063, yes 1405, no 1406 and
// the single button 1407 (captions 6-9 of the menu table, faces 441). The
// buttons stand where the dialog's modes need them (OK and the single button
// in the middle, yes and no either side). A timeline of two marks, at 0 and
// half way, for the two side looks.
constexpr uint32_t kDemoMessageScreen = 56;
constexpr int32_t kDemoMessageTextLabel = 1237, kDemoMessageExtra = 1600;
constexpr DemoStartRect kDemoMessagePanel = {0.1f, 0.38f, 0.8f, 0.24f};
constexpr float kDemoMessageMarks[2] = {0.0f, 0.5f};
// The menu texts' words for No and Close: ids of their own, since the
// message dialog's messages 8 and 9 (the online version check) share the
// table.
constexpr uint32_t kDemoNoWord = 6160, kDemoCloseWord = 6161;
struct DemoMessageButton {
  int32_t id;
  uint32_t textId;
  DemoStartRect rect;
};
const DemoMessageButton* DemoMessageButtons();
// without: the id of a control left out (for the screens that must do
// without it), or -1.
void DemoMessageScreen(ScreenDefinition& definition, int32_t without = -1);
// Entry 24, the backdrop under the menus: the frame picture along the four
// edges of the screen (images 1-4).
constexpr uint32_t kDemoBackdropScreen = 24;
void DemoBackdropScreen(ScreenDefinition& definition);
// Entry 0, the loading screen: a full-screen background picture, the
// progress bar 219 (the demo fill and track) across the lower part of the
// screen, and the effect widgets 2073 and 2074 either side of it playing the
// demo's loading effect.
constexpr uint32_t kDemoLoadingBarControl = 219;
constexpr uint32_t kDemoLoadingEffectControls[2] = {2073, 2074};
constexpr uint32_t kDemoLoadingEffect = 351;
constexpr DemoStartRect kDemoLoadingBar = {0.2f, 0.85f, 0.6f, 0.05f};
void DemoLoadingScreen(ScreenDefinition& definition);
// Entries 27 (the logo), 77 and 3 (the two exit screens): the title plate in
// the middle of the screen; entry 78 (continue) has the button 1992 under it
// with the "Start" caption.
constexpr uint32_t kDemoLogoScreen = 27, kDemoExitFirstScreen = 77, kDemoExitLastScreen = 3,
                   kDemoContinueScreen = 78;
constexpr int32_t kDemoContinueButtonId = 1992;
constexpr DemoStartRect kDemoFlowPlate = {0.25f, 0.25f, 0.5f, 0.375f};
constexpr DemoStartRect kDemoContinueButton = {0.375f, 0.72f, 0.25f, 0.08f};
void DemoFlowScreen(ScreenDefinition& definition, bool continueButton);
// The battle windows' entries that are empty screens so far (the in-game
// menus' entries, 11 and 61-70, are written from their own descriptions).
constexpr uint32_t kDemoEmptyWindowScreens[] = {4, 10, 12, 19, 20, 21, 22, 23, 57, 60, 73, 79};
void AddDemoScreens(QvxWriter& writer);
// The Text archive's menu table (entry kDemoMenuTextTable): the start
// screen's texts 1-5 and the message box's button captions 6-9. Widgets take tooltips only from a table of an id other than 0.
constexpr uint32_t kDemoMenuTextTable = 3;
std::vector<uint8_t> BuildDemoMenuTexts();

}  // namespace kit

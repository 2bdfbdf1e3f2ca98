#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/TextTableWriter.h"

class ScreenDefinition;

namespace kit {

// The demo content's local-network screens, all over the network text table
// (the Text archive's entry 5): the network game browser (entry 29), the
// host game dialog (33), the quick host dialog (72), the message box (42),
// the password dialog (43) and the joining dialog (54). Every control stands
// at a rectangle of its own (fractions of the screen), which tests click.
constexpr uint32_t kDemoNetworkBrowserScreen = 29, kDemoHostGameScreen = 33, kDemoQuickHostScreen = 72,
                   kDemoOnlineMessageScreen = 42, kDemoPasswordScreen = 43, kDemoJoiningScreen = 54;
struct DemoNetworkRect {
  float x, y, width, height;
};
// The dialogs' timelines: the opening stops at a mark (the dialog stands),
// the rest is the closing animation. The joining dialog has three marks, the
// closing part after the third.
constexpr uint32_t kDemoDialogTimelineMs = 600;
constexpr uint32_t kDemoJoiningTimelineMs = 1000;
constexpr float kDemoJoiningMarks[3] = {0.3f, 0.4f, 0.5f};

// The rectangle of a control of one of the entries above (zero for another).
DemoNetworkRect DemoNetworkControlRect(uint32_t entry, int32_t id);
// The screen definition of one of the entries above; false for another.
bool DemoNetworkScreen(uint32_t entry, ScreenDefinition& definition);
// Their words in the network text table (captions, the joining texts, the
// default game name 5472 and the online message texts).
std::vector<TextTableEntry> DemoNetworkScreenTexts();

}  // namespace kit

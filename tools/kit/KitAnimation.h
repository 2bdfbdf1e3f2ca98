#pragma once
#include <cstdint>
#include <vector>

class Z_ByteWriter;

namespace kit {

class QvxWriter;

// One UV animation as its stream stores it (the body's fields in order).
struct UVAnimationDesc {
  uint32_t texture = 0;  // entry of the texture archive
  uint32_t frameCount = 1, framesPerRow = 1;
  uint32_t frameTime = 0, frameTimeVariance = 0;
  float originU = 0.0f, originV = 0.0f;
  float frameWidth = 1.0f, frameHeight = 1.0f;
  float scrollSpeedU = 0.0f, scrollSpeedV = 0.0f;
  float scrollVarianceU = 0.0f, scrollVarianceV = 0.0f;
  uint32_t startMode = 0, rotation = 0, playMode = 0, flip = 0, wrapMode = 0, orientationMode = 0, shape = 0;
  uint8_t flag = 1;
  uint8_t texelInset = 0;  // written from version 2 on, read from version 3 on
};

// A "UVAD" stream at the writer's end, as effect keys embed it: the header,
// then the body of version 1.0 (80 bytes), 2.0 or 3.0 (84 bytes); any other
// version gives the header alone.
void WriteUVAnimation(Z_ByteWriter& out, const UVAnimationDesc& animation, float version);
// The same as a whole archive member.
std::vector<uint8_t> BuildUVAnimation(const UVAnimationDesc& animation, float version = 3.0f);

// A "TANM" file: frame time, play mode and one texture entry per frame.
struct TextureAnimationDesc {
  uint32_t frameTime = 20;
  uint32_t playMode = 1;
  std::vector<uint32_t> textures;
};
std::vector<uint8_t> BuildTextureAnimation(const TextureAnimationDesc& animation, float version = 1.0f);

// The demo set's UV animations over the demo textures: every play mode,
// shape and texel-inset setting. Entry kDemoBannerScroll scrolls.
constexpr int32_t kDemoBannerScroll = 5;
std::vector<UVAnimationDesc> DemoUVAnimations();
// The ground markers' animations 79..86: one still cell each of the two
// marker textures (set A: 82, 86, 80, 84; set B: 83, 79, 81, 85 across).
constexpr uint32_t kDemoMarkerAnimations = 79;
// The demo list, then the ten status icons from entry kDemoIconAnimations on.
constexpr uint32_t kDemoIconAnimations = 847;
// Then the interface's still pictures over the interface textures: the
// panel, the frame and the title plate.
constexpr uint32_t kDemoPanelAnimation = 857, kDemoFrameAnimation = 858, kDemoTitlePlateAnimation = 859;
// Then the widgets' still pictures: the button's four faces (rest, hover,
// pressed, pressed while hovered), the check box, its mark and the tooltip panel.
constexpr uint32_t kDemoButtonAnimations[4] = {860, 861, 862, 863};
constexpr uint32_t kDemoCheckBoxAnimation = 864, kDemoCheckMarkAnimation = 865, kDemoTooltipAnimation = 866;
// The list widgets' still pictures, one cell each of the list-parts texture
// from entry kDemoListPartAnimations on: the scroll bar's seven parts (track,
// arrows, thumb, then the held arrows and thumb), the list's background and
// selection bar, the drop-down's box, button and held button.
constexpr uint32_t kDemoListPartAnimations = 910;
enum DemoListPartCell : uint32_t {
  kDemoScrollBarCells = 0,
  kDemoListBackgroundCell = 7,
  kDemoSelectionBarCell = 8,
  kDemoDropDownBoxCell = 9,
  kDemoDropDownButtonCell = 10,
  kDemoDropDownButtonHeldCell = 11,
  kDemoListPartCells = 12,
};
// The list box's six still pictures, one cell each of the list-box texture,
// from entry kDemoListBoxAnimations on, in the order of its parts.
constexpr uint32_t kDemoListBoxAnimations = 930;
enum DemoListBoxPartCell : uint32_t {
  kDemoListBoxBackgroundCell = 0,
  kDemoListBoxHeaderCell = 1,
  kDemoListBoxSeparatorCell = 2,
  kDemoListBoxSelectionCell = 3,
  kDemoListBoxAscendingCell = 4,
  kDemoListBoxDescendingCell = 5,
  kDemoListBoxPartCells = 6,
};
// The form widgets' still pictures, one cell each of the form-parts texture
// from entry kDemoFormPartAnimations on: the edit box's background,
// selection bar and caret, the choice list's background, box and marker,
// and the slider's track, thumb and held thumb.
constexpr uint32_t kDemoFormPartAnimations = 950;
enum DemoFormPartCell : uint32_t {
  kDemoEditBackgroundCell = 0,
  kDemoEditSelectionCell = 1,
  kDemoEditCaretCell = 2,
  kDemoChoiceBackgroundCell = 3,
  kDemoChoiceBoxCell = 4,
  kDemoChoiceMarkerCell = 5,
  kDemoSliderTrackCell = 6,
  kDemoSliderThumbCell = 7,
  kDemoSliderThumbHeldCell = 8,
  kDemoFormPartCells = 9,
};
// The loading screen's bar: fill and track, still pictures of the gallery's
// progress textures. The game's UV animation cache holds entries below 1282
// only, so the bar cannot name the gallery's own pictures (2700 on).
constexpr uint32_t kDemoLoadingFillAnimation = 960, kDemoLoadingTrackAnimation = 961;
// The dialogs' two side looks, still pictures: side 1 shows 440 (the
// panel), 441 (the button's rest face) and 442 (the frame); any other side
// shows their partners 928 (the title plate), 929 (the pressed face) and 927
// (the tooltip panel).
constexpr uint32_t kDemoSideLooks[3][2] = {{440, 928}, {441, 929}, {442, 927}};
// The disabled option controls' look (the check box's picture); the enabled
// ones take 952 and 953, two of the form parts below.
constexpr uint32_t kDemoDisabledOptionLook = 831;
void AddDemoUVAnimations(QvxWriter& writer);
// A four-frame flip over the demo textures.
void AddDemoTextureAnimations(QvxWriter& writer);

}  // namespace kit

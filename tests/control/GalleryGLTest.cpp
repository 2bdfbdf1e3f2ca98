// The demo gallery (a screen of the kit's demo Screens archive holding every
// widget kind) shown through the interface on the GL device (headless
// llvmpipe) and driven by synthetic SDL events through the window's messages
// and the input layer: every widget's rectangle shows its pictures and text,
// Tab walks the tab stops in their order, and clicks and typing reach the
// screen as the expected events in order.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/ImeFilter.h"
#include "tests/control/MenuContext.h"
#include "control/Z_Input.h"
#include "platform/AppWindow.h"
#include "platform/GfxDevice.h"
#include "render/Z_EngineModelResources.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_ModelFile.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitGallery.h"
#include "tools/kit/KitGalleryModel.h"
#include "ui/UIEditBox.h"
#include "ui/UIManager.h"
#include "ui/UIModelView.h"
#include "ui/UIProgressBar.h"
#include "ui/UIScreen.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Every event a widget reports, as {kind, widget id}.
class GalleryScreen : public UIScreen {
 public:
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t) override {
    events.emplace_back(kind, widget ? widget->id : -1);
  }
  std::vector<std::pair<int32_t, int32_t>> events;
};

struct PixelRect {
  int x0, y0, x1, y1;
};

PixelRect Pixels(int32_t id) {
  const kit::DemoGalleryRect r = kit::DemoGalleryRectOf(id);
  return {int(r.x * kWidth), int(r.y * kHeight), int((r.x + r.width) * kWidth), int((r.y + r.height) * kHeight)};
}

class GalleryGL : public testing::Test, protected SdlInputDriver {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = platform::AppWindow::Create("vorns gallery test", kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(Z_Input::Init(window_, 50));
    UseMenuContext();
    Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.windowed = 1;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    ServeGalleryModel();
    ASSERT_TRUE(screen_.Create(int32_t(kit::kDemoGalleryScreen)));
    UIManager::ClearScreenStack();
    UIManager::PushScreen(&screen_);
    Pump();
  }
  void TearDown() override {
    ImeFilter::Reset();
    Z_Input::Shutdown();
    UIManager::ClearScreenStack();
    screen_.Release();
    // The interface's context outlives the test: back to the engine's files.
    Z_RenderContext& c = UIManager::RenderContext();
    c.ModelDataCache().SetSource(&Z_ModelFile::Files());
    c.MeshCache().SetSource(&Z_ModelFile::Files());
    Z_ModelResources::Install(nullptr);
    Z_MaterialManager::KillIndexCache();
    materials_.reset();
    caches_.Close();
    Z_Rasterizer::Kill();
    platform::AppWindow::Destroy();
  }
  // The model view's textured box, its definition by entry and its mesh by
  // path, and its material, as the demo archives hold them.
  void ServeGalleryModel() {
    models_.entries[uint32_t(kit::kDemoGalleryModel)] = kit::BuildDemoGalleryModel();
    models_.paths[kit::kDemoGalleryModelMeshPath] = kit::BuildDemoGalleryModelMesh();
    Z_RenderContext& c = UIManager::RenderContext();
    c.ModelDataCache().SetSource(&models_);
    c.MeshCache().SetSource(&models_);
    Z_ModelResources::Install(&Z_EngineModelResources::Instance());
    kit::QvxWriter materials;
    kit::AddDemoGalleryModelMaterial(materials);
    materials_ = std::make_unique<KitArchiveFile>(materials);
    Z_MaterialManager::InitIndexCache(uint32_t(materials.Count()), materials_->Get(), false);
  }
  // A click is a move there, a press and a release; keys and text are
  // pumped at once.
  void Click(int x, int y) {
    Move(x, y);
    SdlInputDriver::Click(x, y);
    Pump();
  }
  void Key(SDL_Scancode code) {
    SdlInputDriver::Key(code);
    Pump();
  }
  void Text(const char* utf8) {
    SdlInputDriver::Text(utf8);
    Pump();
  }
  std::vector<uint8_t> Frame(uint32_t now) {
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(3);
    UIManager::DrawFrame(now);
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), platform::GFX_OK);
    if (w != uint32_t(kWidth) || h != uint32_t(kHeight)) bgra.clear();
    return bgra;
  }
  static uint32_t At(const std::vector<uint8_t>& bgra, int x, int y) {
    const uint8_t* p = &bgra[(size_t(y) * kWidth + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
  }
  // Pixels of a rectangle near a colour.
  static int Count(const std::vector<uint8_t>& px, const PixelRect& r, uint32_t rgb, int tolerance = 12) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) n += Near(At(px, x, y), rgb, tolerance) ? 1 : 0;
    return n;
  }
  static PixelRect Part(int32_t id, float fx0, float fy0, float fx1, float fy1) {
    const PixelRect r = Pixels(id);
    const float w = float(r.x1 - r.x0), h = float(r.y1 - r.y0);
    return {r.x0 + int(w * fx0), r.y0 + int(h * fy0), r.x0 + int(w * fx1), r.y0 + int(h * fy1)};
  }
  static std::pair<int, int> Middle(int32_t id, float fx = 0.5f, float fy = 0.5f) {
    const PixelRect r = Part(id, fx, fy, fx, fy);
    return {r.x0, r.y0};
  }

  DemoGalleryCaches caches_;
  modelfix::MemorySource models_;
  std::unique_ptr<KitArchiveFile> materials_;
  GalleryScreen screen_;
};

TEST_F(GalleryGL, EveryWidgetShowsItsPicturesAndText) {
  const std::vector<uint8_t> px = Frame(100);
  ASSERT_FALSE(px.empty());
  constexpr uint32_t kWhite = 0xFFFFFF;
  // Pictures by their demo colours (a part of the rectangle clear of text
  // and rims), text by its white pixels.
  struct Check {
    int32_t id;
    PixelRect area;
    uint32_t rgb;
    int atLeast;
  };
  const Check checks[] = {
      {kit::kGalleryImage, Part(kit::kGalleryImage, 0.1f, 0.1f, 0.9f, 0.9f), kit::kDemoModelFaceColor, 1000},
      {kit::kGalleryLabel, Pixels(kit::kGalleryLabel), kWhite, 50},
      {kit::kGalleryButton, Part(kit::kGalleryButton, 0.1f, 0.2f, 0.2f, 0.8f), kit::kDemoButtonColors[0], 100},
      {kit::kGalleryButton, Pixels(kit::kGalleryButton), kWhite, 30},
      {kit::kGalleryCheckBox, Part(kit::kGalleryCheckBox, 0.0f, 0.0f, 0.14f, 1.0f), kit::kDemoCheckBoxColor, 50},
      {kit::kGalleryCheckBox, Pixels(kit::kGalleryCheckBox), kWhite, 30},
      {kit::kGalleryChoiceList, Pixels(kit::kGalleryChoiceList), kWhite, 30},
      {kit::kGalleryEditBox, Pixels(kit::kGalleryEditBox), 0x1E2328, 1000},
      {kit::kGalleryTextList, Pixels(kit::kGalleryTextList), kWhite, 50},
      {kit::kGalleryListBox, Pixels(kit::kGalleryListBox), kWhite, 30},
      {kit::kGalleryDropDown, Pixels(kit::kGalleryDropDown), 0x373C46, 500},  // the drop-down box picture's fill
      // Three quarters of the fill picture (its first three columns), then the track.
      {kit::kGalleryProgressBar, Part(kit::kGalleryProgressBar, 0.3f, 0.1f, 0.45f, 0.9f),
       kit::DemoProgressFillColor(1, 1), 50},
      {kit::kGalleryProgressBar, Part(kit::kGalleryProgressBar, 0.8f, 0.1f, 0.95f, 0.9f),
       kit::kDemoGalleryTrackColor, 200},
      {kit::kGallerySlider, Pixels(kit::kGallerySlider), 0xAAB4BE, 50},
  };
  for (const Check& c : checks) EXPECT_GE(Count(px, c.area, c.rgb), c.atLeast) << "widget " << c.id << std::hex
                                                                                 << " colour " << c.rgb;
  // The model view's member is drawn onto the model, never on the screen.
  EXPECT_EQ(Count(px, Pixels(kit::kGalleryMemberLabel), kWhite, 60), 0);
}

// The member label, drawn into the model view's render texture, shows on the
// box's faces in place of the box's own face picture; with the member hidden
// the faces show the texture's cleared white.
TEST_F(GalleryGL, MemberLabelShowsOnTheModelsTexturedFace) {
  auto* view = static_cast<UIModelView*>(screen_.GetControlById(kit::kGalleryModelView));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->IsLoaded());
  // The box stands in the screen's lower right, which no 2D widget covers.
  const PixelRect all{0, 0, kWidth, kHeight}, corner{kWidth * 2 / 3, kHeight * 9 / 20, kWidth, kHeight};
  const uint32_t member = kit::kDemoGalleryMemberColor & 0xFFFFFF;
  std::vector<uint8_t> px = Frame(100);
  ASSERT_FALSE(px.empty());
  EXPECT_GE(Count(px, corner, member), 2000);
  EXPECT_EQ(Count(px, all, kit::kDemoGalleryModelFaceColor), 0);
  // Only on the model: the label's own rectangle on the screen stays clear of it.
  EXPECT_EQ(Count(px, Pixels(kit::kGalleryMemberLabel), member), 0);

  ASSERT_FALSE(view->members.IsEmpty());
  for (UIWidget* m = view->members.First(); m; m = view->members.Next()) m->hidden = true;
  px = Frame(200);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(Count(px, all, member), 0);
  EXPECT_GE(Count(px, corner, 0xFFFFFF), 2000);
  EXPECT_EQ(Count(px, all, kit::kDemoGalleryModelFaceColor), 0);
}

TEST_F(GalleryGL, TabWalksTheTabStopsInOrder) {
  std::vector<int32_t> walked;
  for (int i = 0; i < 9; ++i) {
    Key(SDL_SCANCODE_TAB);
    UIWidget* f = screen_.GetFocusControl();
    walked.push_back(f ? f->id : -1);
  }
  std::vector<int32_t> expected(std::begin(kit::kDemoGalleryTabOrder), std::end(kit::kDemoGalleryTabOrder));
  expected.push_back(kit::kDemoGalleryTabOrder[0]);
  EXPECT_EQ(walked, expected);
}

TEST_F(GalleryGL, ClicksAndTypingReachTheScreenInOrder) {
  Frame(100);
  // Building the screen set the edit box's text; only the input counts here.
  screen_.events.clear();
  auto click = [this](int32_t id, float fx, float fy) {
    const auto [x, y] = Middle(id, fx, fy);
    Click(x, y);
  };
  click(kit::kGalleryButton, 0.5f, 0.5f);
  click(kit::kGalleryCheckBox, 0.07f, 0.5f);
  click(kit::kGalleryChoiceList, 0.75f, 0.5f);
  click(kit::kGalleryEditBox, 0.5f, 0.5f);
  Text("AB");
  click(kit::kGalleryTextList, 0.4f, 0.3f);
  click(kit::kGallerySlider, 0.85f, 0.5f);
  click(kit::kGalleryDropDown, 0.95f, 0.5f);
  Frame(200);
  click(kit::kGalleryDropDown, 0.4f, 1.5f);
  // Widgets that only show take no clicks and raise nothing.
  click(kit::kGalleryImage, 0.5f, 0.5f);
  click(kit::kGalleryProgressBar, 0.5f, 0.5f);

  using K = UIEventKind;
  const int32_t button = kit::kGalleryButton, check = kit::kGalleryCheckBox, choice = kit::kGalleryChoiceList,
                edit = kit::kGalleryEditBox, list = kit::kGalleryTextList, slider = kit::kGallerySlider,
                drop = kit::kGalleryDropDown;
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {K::kEventButtonMouseEnter, button},     {K::kEventButtonFocusGained, button},
      {K::kEventButtonPressed, button},        {K::kEventButtonReleased, button},
      {K::kEventButtonClicked, button},        {K::kEventButtonMouseLeave, button},
      {K::kEventButtonFocusLost, button},      {K::kEventCheckBoxFocusGained, check},
      {K::kEventCheckBoxOn, check},            {K::kEventCheckBoxFocusLost, check},
      {K::kEventChoiceListFocusGained, choice}, {K::kEventChoiceListChanged, choice},
      {K::kEventChoiceListFocusLost, choice},  {K::kEventEditBoxFocusGained, edit},
      {K::kEventEditBoxChanged, edit},         {K::kEventEditBoxChanged, edit},
      {K::kEventEditBoxFocusLost, edit},       {K::kEventTextListFocusGained, list},
      {K::kEventTextListSelectionChanged, list}, {K::kEventTextListFocusLost, list},
      {K::kEventSliderFocusGained, slider},    {K::kEventSliderChanged, slider},
      {K::kEventSliderFocusLost, slider},      {K::kEventDropDownFocusGained, drop},
      {K::kEventDropDownOpened, drop},
      // The open list's highlight, then the close that commits it (no event 30 for a choice in the list).
      {K::kEventTextListSelectionChanged, drop}, {K::kEventDropDownClosed, drop},
      // The click on the image takes the focus from the drop-down; the image and the bar raise nothing.
      {K::kEventDropDownFocusLost, drop},
  };
  EXPECT_EQ(screen_.events, expected);
  auto* typed = static_cast<UIEditBox*>(screen_.GetControlById(kit::kGalleryEditBox));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(std::u16string(typed->text.GetWide()), u"AB");
}

}  // namespace

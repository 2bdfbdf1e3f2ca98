// The portrait and matte-wall exports over the battle's windows built bare
// (no screen archives): each portrait call reaching its side of the cinematic
// window, the name plate's text, a fade at half way, a fade's wait on the
// game clock, a wait without any window, the eight matte walls over the
// recording device, and one table of the arguments the
// exports refuse.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_TextTable.h"
#include "hud/CinematicWindow.h"
#include "hud/InGameInterface.h"
#include "hud/MatteBoxList.h"
#include "hud/PortraitView.h"
#include "script/exports/ScriptPresentationExports.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/foundation/ArchiveTestFolder.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/script/ScriptOrderFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"
#include "ui/UIScreen.h"

namespace portrait_exports_test {

using script_order_test::Host;
using script_order_test::ScriptOrderTest;

// Bank 3 names text 900 ("Mara"), bank 4 no name text, bank 5 has no record.
constexpr int32_t kMara = 3, kNameless = 4;
constexpr uint32_t kTextSlots = 57;
// At namespace scope, so the captureless lambdas of the refusal table can use it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The clock the cinematic window reads through its services. It is separate from g_world.now,
// which TickScripts advances: setting gNow moves fades but no script wait.
uint32_t gNow = 1000;
uint32_t gLive = 0;  // the one handle that names a live unit
// Run takes a plain function pointer, so its lambda can't capture the current table case; the
// case's call is passed through here instead.
void (*gCall)(uint32_t) = nullptr;

// Adds the portrait records, the interface text and a hand-set window clock to the script world.
// It builds no windows: a test that needs them calls BareWindows, which leaves the windowless path
// open to the others.
class ScriptPortraitExportsTest : public ScriptOrderTest {
 protected:
  void SetUp() override {
    ScriptOrderTest::SetUp();
    kit::KitDatabase db;
    // Rows are numbered in the order they are added. Three absent rows take 0 to 2, so the next
    // Add becomes bank 3 and the one after it bank 4; the table ends there, which leaves bank 5
    // without a record.
    for (int32_t a = 0; a < kMara; ++a) db.AddAbsent<23>();
    auto& mara = db.Add<23>();
    mara.field3 = DatabaseValue::FromInt(5);
    mara.field7 = DatabaseValue::FromInt(900);
    auto& nameless = db.Add<23>();
    nameless.field3 = DatabaseValue::FromInt(6);
    nameless.field7 = DatabaseValue::FromInt(0);
    const std::vector<uint8_t> bytes = db.TableBytes(23);
    ASSERT_TRUE(Database::Instance().ReadTable(23, bytes.data(), bytes.size()));
    kit::QvxWriter w;
    // The position in the archive is the table number, so all 24 entries are written, "ta.txt" to
    // "tx.txt", although only the interface table holds a text.
    for (uint32_t i = 0; i < 24; ++i) {
      std::vector<kit::TextTableEntry> texts;
      if (i == DialogueSpeech::kInterfaceTextTable) texts = {{900, u"Mara"}};
      w.Add(u"", u"t" + std::u16string(1, char16_t(u'a' + i)) + u".txt", kit::BuildTextTable(texts), false);
    }
    // The text cache is given this handle, so the archive stays open until TearDown has freed the
    // cache.
    text_ = Z_Archive::Open(Z_String(folder_.Write("Text.QVX", w.Build()).c_str()), true);
    ASSERT_NE(text_, 0u);
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(kTextSlots, text_);
    gNow = 1000;
    CinematicWindow::services.now = [] { return gNow; };
    // Portraits hold the handle signed and units hold it unsigned, hence the cast before
    // comparing.
    PortraitView::actors.alive = [](int32_t handle) { return uint32_t(handle) == gLive; };
  }
  // Undoes SetUp from the top down: windows go while their services are still set, the text cache
  // goes before the archive behind it, and the script world goes last. The services are static and
  // would otherwise carry over into the next test.
  void TearDown() override {
    InGameInterface::Shutdown();
    InGameInterface::services.buildWindow = nullptr;
    InGameInterface::services.makeWindow = nullptr;
    CinematicWindow::services = {};
    PortraitView::actors = {};
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    Z_Archive::Close(text_);
    ScriptOrderTest::TearDown();
  }
  // The battle's windows made without their definitions: the cinematic
  // window exists with no controls of its own.
  static CinematicWindow* BareWindows() {
    InGameInterface::services.buildWindow = [](UIScreen*, int32_t) { return true; };
    InGameInterface::services.makeWindow = [](int32_t) { return new UIScreen; };
    InGameInterface::CreateWindows();
    // The cast gives null if that window is missing or of another type, so callers assert on the
    // result.
    return dynamic_cast<CinematicWindow*>(InGameInterface::GetWindow(InGameInterface::kCinematic));
  }

  // A member, so the folder outlives TearDown, where the archive opened from it is closed.
  ArchiveTestFolder folder_;
  Z_Archive::Handle text_ = 0;
};

TEST_F(ScriptPortraitExportsTest, PortraitCallsReachTheirSideAndAFadeIsHalfWayAtHalfItsTime) {
  CinematicWindow* window = BareWindows();
  ASSERT_NE(window, nullptr);
  // One handle goes to two places: gLive makes the portrait treat the unit as alive, and the
  // static subject_ lets the captureless script body name it.
  gLive = subject_ = Placed(kSoldier, 0, 100, 100)->GetHandle();
  Run([](uint32_t h) {
    Host().DialogueEnableRightPortrait(h, true);
    Host().DialogueSetRightPortraitActor(h, kMara, subject_);
    Host().DialogueSetRightPortraitUnitAlpha(h, 0.25f);
    Host().DialogueFadeRightPortraitUnitToAlpha(h, 1000, 0.75f, false, 0);
    Host().DialogueEnableLeftPortrait(h, true);
    Host().DialogueSetLeftPortraitActor(h, -1, 0xFFFFFFFFu);
    Host().DialogueFadeLeftPortraitBackgroundToAlpha(h, 400, 0.5f, false, 0);
  });
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  // References, not copies: the checks after Update and after the second Run read the window's
  // current state through them.
  const PortraitView& right = window->Portrait(CinematicWindow::kRight);
  const PortraitView& left = window->Portrait(CinematicWindow::kLeft);
  EXPECT_EQ(right.enabled, 1);
  EXPECT_EQ(uint32_t(right.Actor()), subject_);
  EXPECT_EQ(left.enabled, 1);
  EXPECT_EQ(left.Actor(), -1);
  const CinematicWindow::Fade& face = window->FadeOf(CinematicWindow::kRightActorFade);
  EXPECT_EQ(face.duration, 1000u);
  // The fade starts from the alpha in force when it is called, here the 0.25 set just before it.
  EXPECT_EQ(face.from, 0.25f);
  EXPECT_EQ(face.to, 0.75f);
  EXPECT_EQ(window->FadeOf(CinematicWindow::kLeftBackgroundFade).duration, 400u);
  // A duration of 0 means no fade was started, so these two show that a call leaves the other side
  // and the other layer alone.
  EXPECT_EQ(window->FadeOf(CinematicWindow::kRightBackgroundFade).duration, 0u);
  EXPECT_EQ(window->FadeOf(CinematicWindow::kLeftActorFade).duration, 0u);
  // The fade began at 1000 and lasts 1000 ms, so 1500 is half way: 0.25 + 0.5 * (0.75 - 0.25) =
  // 0.5.
  gNow = 1500;
  window->Update(gNow);
  EXPECT_FLOAT_EQ(right.actorAlpha, 0.5f);
  // Hiding keeps the actor for the next showing.
  Run([](uint32_t h) { Host().DialogueEnableRightPortrait(h, false); });
  EXPECT_EQ(right.enabled, 0);
  EXPECT_EQ(uint32_t(right.Actor()), subject_);
}

TEST_F(ScriptPortraitExportsTest, TheNamePlateIsTheBanksNameTextLoadedOrNot) {
  struct Case {
    int32_t bank;
    std::u16string name;
  };
  // Bank 4 has a record whose text number is 0, -1 stands for no bank, 5 is the first row past the
  // table's end and 40 lies far beyond it. All of these give an empty name.
  const Case cases[] = {{kMara, u"Mara"}, {kNameless, u""}, {-1, u""}, {5, u""}, {40, u""}};
  for (const Case& c : cases) EXPECT_EQ(script_exports::PortraitName(c.bank), c.name) << c.bank;
}

// A fade's wait runs on the game clock, with or without a window to fade:
// a headless machine resumes the script on the same tick.
TEST_F(ScriptPortraitExportsTest, AFadeWithWaitResumesAfterTheWaitInGameTime) {
  // The second round runs without windows because the first ends by shutting them down.
  for (bool windows : {true, false}) {
    if (windows) {
      ASSERT_NE(BareWindows(), nullptr);
    }
    resumed_ = false;
    // Run returns while the body is still suspended inside the fade call, so resumed_ turns true
    // only once the scheduler continues the script. The 200 ms fade is much shorter than the 1500
    // ms wait, so the two can't be confused.
    Run([](uint32_t h) {
      Host().DialogueFadeLeftPortraitUnitToAlpha(h, 200, 1.0f, true, 1500);
      resumed_ = true;
    });
    EXPECT_FALSE(resumed_) << windows;
    // 14 ticks of 100 ms make 1400 ms. The next two reach 1500 and 1600, so the script may resume
    // on either. gNow stands still throughout, so the wait can't be running on the window's clock.
    for (int i = 0; i < 14; ++i) TickScripts();
    EXPECT_FALSE(resumed_) << "1400 ms into a 1500 ms wait " << windows;
    TickScripts();
    TickScripts();
    EXPECT_TRUE(resumed_) << windows;
    EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
    InGameInterface::Shutdown();
  }
}

// Eight walls at most: a ninth is refused and reported, and after a clear
// there is room for eight again.
TEST_F(ScriptPortraitExportsTest, ANinthMatteBoxIsRefusedAndClearEmptiesTheList) {
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings settings;
  settings.modeIndex = 0;
  int device = 0;
  ASSERT_TRUE(Z_Rasterizer::Init(settings, &device));
  kit::QvxWriter textures;
  kit::AddDemoTextures(textures);
  {
    // The inner block destroys the archive after the texture index cache that uses it is cleared
    // and before the rasterizer is killed.
    KitArchiveFile archive(textures);
    Z_TextureManager::SetIndexCache(uint32_t(textures.Count()), archive.Get());
    MatteBoxList::services.worldSize = [](float& w, float& h) { w = 100.0f, h = 50.0f; };
    ASSERT_TRUE(MatteBoxList::Init());
    Run([](uint32_t h) {
      for (int32_t i = 0; i < 9; ++i)
        Host().AddMatteBox(h, int32_t(kit::kDemoPanelTexture), 20.0f, float(i + 1), 30.0f, 0.0f);
    });
    EXPECT_EQ(MatteBoxList::Count(), 8u);
    EXPECT_EQ(ScriptDiagnostics::Count("AddMatteBox"), 1u);
    // The insets come in as 1 to 9 and the ninth is refused, leaving 1 to 8. Box 0 having 8 shows
    // that the list is ordered by inset, largest first, and not by arrival.
    EXPECT_EQ(MatteBoxList::Box(0).inset, 8.0f) << "the outermost first";
    Run([](uint32_t h) { Host().ClearMatteBoxes(h); });
    EXPECT_EQ(MatteBoxList::Count(), 0u);
    // Zero uses means that the clear released the texture of all eight walls and that the refused
    // ninth kept no hold on it.
    EXPECT_EQ(Z_TextureManager::GetUseCount(int32_t(kit::kDemoPanelTexture)), 0u);
    MatteBoxList::Shutdown();
    MatteBoxList::services = {};
    Z_TextureManager::ClearIndexCache();
  }
  Z_Rasterizer::Kill();
}

// Each bad argument is reported once under the export's name, changes
// nothing and, for a fade, does not wait.
TEST_F(ScriptPortraitExportsTest, BadArgumentsAreRefusedAndReportedOnce) {
  CinematicWindow* window = BareWindows();
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* name;
    void (*call)(uint32_t);
  };
  // Bank 41 is too high, and -2 lies just below the -1 that means no actor. The fades ask for a
  // 1000 ms wait, so one that was accepted would suspend the script. Each name must match the
  // export's exactly, as the reports are counted by it.
  const Case cases[] = {
      {"DialogueSetRightPortraitActor", [](uint32_t h) { Host().DialogueSetRightPortraitActor(h, 41, 0); }},
      {"DialogueSetLeftPortraitActor", [](uint32_t h) { Host().DialogueSetLeftPortraitActor(h, -2, 0); }},
      {"DialogueSetRightPortraitBackgroundAlpha",
       [](uint32_t h) { Host().DialogueSetRightPortraitBackgroundAlpha(h, kNaN); }},
      {"DialogueSetLeftPortraitUnitAlpha",
       [](uint32_t h) { Host().DialogueSetLeftPortraitUnitAlpha(h, std::numeric_limits<float>::infinity()); }},
      {"DialogueFadeRightPortraitUnitToAlpha",
       [](uint32_t h) { Host().DialogueFadeRightPortraitUnitToAlpha(h, 100, kNaN, true, 1000); }},
      {"DialogueFadeLeftPortraitBackgroundToAlpha",
       [](uint32_t h) { Host().DialogueFadeLeftPortraitBackgroundToAlpha(h, 100, kNaN, true, 1000); }},
      {"AddMatteBox", [](uint32_t h) { Host().AddMatteBox(h, 1, kNaN, 10.0f, 30.0f, 0.0f); }},
      {"AddMatteBox", [](uint32_t h) { Host().AddMatteBox(h, 1, 20.0f, 10.0f, 30.0f, kNaN); }},
      // No texture can be had here.
      {"AddMatteBox", [](uint32_t h) { Host().AddMatteBox(h, 1, 20.0f, 10.0f, 30.0f, 0.0f); }},
  };
  for (const Case& c : cases) {
    ScriptDiagnostics::Reset();
    resumed_ = false;
    gCall = c.call;
    Run([](uint32_t h) {
      gCall(h);
      resumed_ = true;
    });
    // No tick runs in this test, so resumed_ can be true only if the call returned at once.
    EXPECT_TRUE(resumed_) << c.name;
    EXPECT_EQ(ScriptDiagnostics::Count(c.name), 1u) << c.name;
    // Together with the count by name, a total of 1 rules out a second report under another name.
    EXPECT_EQ(ScriptDiagnostics::Total(), 1u) << c.name;
  }
  // Checked after all the cases, so a change made by any refused call and left in place would show
  // here.
  for (auto side : {CinematicWindow::kRight, CinematicWindow::kLeft}) {
    EXPECT_EQ(window->Portrait(side).Actor(), -1);
    EXPECT_EQ(window->Portrait(side).actorAlpha, 0.0f);
  }
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(window->FadeOf(CinematicWindow::FadeKind(k)).duration, 0u) << k;
}

}  // namespace portrait_exports_test

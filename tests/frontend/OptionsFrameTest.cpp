// The options frame over the demo content's definitions, with profiles in a
// folder of their own and a recording target for what applying reaches:
// tabs save the page they leave, the cancel key neither writes nor applies,
// Done does both; new and delete through their dialogs; the profile page's
// fields; the sound page's immediate effects, defaults and INI switch; the
// music page's lists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Z_FileSystem.h"
#include "foundation/Z_String.h"
#include "frontend/ApplyProfileSettings.h"
#include "frontend/ConfirmDialog.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLists.h"
#include "frontend/InGameMenus.h"
#include "frontend/MessageDialog.h"
#include "frontend/MusicPage.h"
#include "frontend/NewProfileScreen.h"
#include "frontend/OptionsFrame.h"
#include "frontend/ProfileNameDialog.h"
#include "frontend/ProfileOptionsPage.h"
#include "frontend/SoundGraphicsPage.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/ApplyProfileSettingsTest.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UICheckBox.h"
#include "ui/UIChoiceList.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UISlider.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using OF = OptionsFrame;

// Read by the maturityAllowed callback on every call, so a test can switch the answer while a page
// is already open. It has to be reachable without a capture, and SetUp puts it back to true so one
// test's change does not reach the next.
bool gMaturityAllowed = true;
// Counts runs of the action queued in the new profile screen test. That lambda captures nothing,
// so its counter lives out here and SetUp zeroes it.
int gQueuedRuns = 0;

// Each test gets a fresh temporary folder holding two saved profiles, Ann (current) and Bob, with
// the static hooks of the front end pointed at the fixture. Tests act through Click, Choose, Check
// and TypeName, then call Frames where a queued screen change has to happen before they look at
// the result. The hooks and the profile list outlive a fixture object, so whatever SetUp installs,
// TearDown must take out again.
class OptionsFrameTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal. root_ makes its own copy of the path before the array goes out of scope.
    char name[] = "/tmp/vorns-options-XXXXXX";
    root_ = mkdtemp(name);
    // Has to come before AddProfile, because the tests look for the saved files under root_. The
    // path text has no separator at its end, so one is added.
    platform::SetBaseFolder(root_.string() + "/");
    // The order gives the chooser Ann as entry 0 and Bob as entry 1. A profile added by a test
    // afterwards becomes entry 2, which the delete test counts on.
    for (const char16_t* n : {u"Ann", u"Bob"}) AddProfile(n);
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    gMaturityAllowed = true;
    gQueuedRuns = 0;
    InGameMenus::services = {};
    InGameMenus::services.maturityAllowed = [] { return gMaturityAllowed; };
    // The cast gives the lambda the base pointer as its return type; without it the deduced type
    // would be MessageDialog*.
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    // Points a static at a member of this fixture, so TearDown must clear it before the object is
    // destroyed.
    ApplyProfileSettings::target = &target_;
    OptionPage::iniPath = (root_ / "Vorns.ini").string();
    F::currentKind = -1;
    // The options open from the menus over the main-menu level.
    F::overLevel = 1;
  }
  // Queued steps are dropped first so none can run in a later test. The folder is removed last,
  // after the profiles are freed and the base folder no longer names it.
  void TearDown() override {
    F::ClearMessages();
    F::currentKind = -1;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    InGameMenus::services = {};
    ApplyProfileSettings::target = nullptr;
    OptionPage::iniPath.clear();
    FrontEndLists::themeInfo = nullptr;
    FrontEndLists::themeText = nullptr;
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }

  // Uses the name as the file name too, so the profile lands in "profile" + name + ".kvf", where
  // FileOf looks. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  static PlayerProfile* AddProfile(const char16_t* n) {
    PlayerProfile* p = ProfileManager::CreateProfile();
    p->SetDefaults();
    p->info.name = n;
    p->info.fileName = n;
    EXPECT_TRUE(ProfileManager::SavePlayerProfile(p));
    return p;
  }
  // Returns the raw bytes, opened as binary so that two snapshots compare exactly. A missing file
  // gives an empty string, so a test that relies on "unchanged" should first check that its
  // snapshot is not empty.
  std::string FileOf(const std::string& n) const {
    std::ifstream in(root_ / "PlayerProfiles" / ("profile" + n + ".kvf"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Takes the screen's kind number, such as 15 for the frame, 18 for the profile page or 14 for
  // the sound page. Control uses the result directly, so the screen must exist by then.
  static UIScreen* Kind(int32_t kind) { return ScreenManager::PeekScreen(kind); }
  static UIWidget* Control(int32_t kind, int32_t id) { return Kind(kind)->GetControlById(id); }
  // Null both when the id is not on the screen and when the control is of another class, so
  // callers can check the two with one ASSERT_NE.
  template <typename W>
  static W* Get(int32_t kind, int32_t id) {
    return dynamic_cast<W*>(Control(kind, id));
  }
  // A control that does not exist counts as not enabled, the same as a disabled one.
  static bool Enabled(int32_t kind, int32_t id) {
    UIWidget* w = Control(kind, id);
    return w && !w->disabled;
  }
  // Sends real mouse input to the centre of the control's rectangle in the demo layout, so hit
  // testing and the disabled state take part. The entry is a kit constant such as
  // kDemoOptionsFrameScreen, not the kind number the other helpers take. Screen changes that the
  // click queues still need Frames.
  static void Click(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    int32_t x = 0, y = 0;
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    UIManager::MouseMove(x, y, 0);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  }
  // Runs four passes with the clock at 2000, 4000, 6000 and 8000, starting over on each call. One
  // step may queue another, so a single pass need not settle a screen change. The top screen is
  // fetched anew each time because the messages of the pass before may have replaced it.
  static void Frames() {
    for (uint32_t i = 1; i <= 4; ++i) {
      // Cleared in every pass, so no update or message step finds a fade in progress.
      FadeQuad::Global().fading = false;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(i * 2000);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  // Going to the frame ends with the profile page as the current kind while the frame itself stays
  // shown. A failed ASSERT leaves only this helper, not the test that called it.
  static void OpenFrame() {
    F::GoTo(15);
    Frames();
    ASSERT_EQ(F::CurrentKind(), OF::kProfilePage);
    ASSERT_TRUE(UIManager::IsScreenShown(Kind(15)));
  }
  // Raises no event itself: the tests expect SetSelection on a drop-down list to reach the page,
  // as when the delete button follows the chooser.
  static void Choose(int32_t kind, int32_t id, int32_t entry) {
    auto* list = Get<UIDropDownList>(kind, id);
    ASSERT_NE(list, nullptr);
    list->SetSelection(entry);
  }
  // Writing the field tells nobody, so the event is raised by hand. The flag is set first because
  // the handler may read it from the box.
  static void Check(int32_t kind, int32_t id, bool on) {
    auto* box = Get<UICheckBox>(kind, id);
    ASSERT_NE(box, nullptr);
    box->checked = on;
    Kind(kind)->OnControlEvent(on ? kEventCheckBoxOn : kEventCheckBoxOff, box, 0);
  }
  static void TypeName(int32_t kind, int32_t id, const char16_t* text) {
    auto* box = Get<UIEditBox>(kind, id);
    ASSERT_NE(box, nullptr);
    box->SetText(Z_String(text));
  }
  // Looks the profile up on each call, since choosing, creating or deleting changes which one is
  // current. A reference kept from it lasts only as long as that profile.
  static PlayerProfile& Current() { return *ProfileManager::GetCurrentProfile(); }

  fs::path root_;
  RecordingProfileTarget target_;
};

TEST_F(OptionsFrameTest, TabsSaveThePageLeftAndTheCancelKeyNeitherWritesNorApplies) {
  OpenFrame();
  // The tab of the page being shown is disabled, and the two swap when the page changes, as
  // checked again after the click.
  EXPECT_FALSE(Enabled(15, OF::kProfileTab));
  EXPECT_FALSE(Enabled(15, OF::kReplaysTab));
  EXPECT_TRUE(Enabled(15, OF::kSoundTab));
  // Taken before the name is typed, so the comparison at the end covers the tab change as well as
  // the cancel key: the tab saves into the profile object and leaves the file alone.
  const std::string before = FileOf("Ann");
  ASSERT_FALSE(before.empty());
  // This field feeds info.onlineName. The profile's own name stays Ann, so its file can still be
  // found under that name.
  TypeName(18, ProfileOptionsPage::kPlayerName, u"Annie");
  Click(kit::kDemoOptionsFrameScreen, OF::kSoundTab);
  Frames();
  ASSERT_EQ(F::CurrentKind(), OF::kSoundPage);
  EXPECT_FALSE(UIManager::IsScreenShown(Kind(18)));
  EXPECT_FALSE(Enabled(15, OF::kSoundTab));
  EXPECT_TRUE(Enabled(15, OF::kProfileTab));
  EXPECT_STREQ(Current().info.onlineName.GetNarrow(), "Annie");

  // Drops whatever opening the frame and changing pages recorded, so the empty list later speaks
  // for the cancel key alone.
  target_.calls.clear();
  UIManager::KeyEscape(0);
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kMainMenu);
  EXPECT_FALSE(UIManager::IsScreenShown(Kind(15)));
  EXPECT_FALSE(UIManager::IsScreenShown(Kind(14)));
  EXPECT_EQ(FileOf("Ann"), before);
  EXPECT_TRUE(target_.calls.empty());
  // The object keeps what the tab saved.
  EXPECT_STREQ(Current().info.onlineName.GetNarrow(), "Annie");
}

TEST_F(OptionsFrameTest, DoneWritesTheProfileAndAppliesIt) {
  OpenFrame();
  const std::string before = FileOf("Ann");
  Click(kit::kDemoOptionsFrameScreen, OF::kSoundTab);
  Frames();
  auto* music = Get<UISlider>(14, SoundGraphicsPage::kMusicVolume);
  ASSERT_NE(music, nullptr);
  // No slider event follows, so 51 can reach the profile only by the page reading the slider when
  // Done saves it.
  music->SetSliderPosition(51);
  target_.calls.clear();
  Click(kit::kDemoOptionsFrameScreen, OF::kDone);
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kMainMenu);
  EXPECT_FALSE(UIManager::IsScreenShown(Kind(15)));
  EXPECT_NE(FileOf("Ann"), before);
  EXPECT_EQ(Current().audio.values[ProfileAudioSettings::kMusicVolume], 51);
  EXPECT_TRUE(target_.Has("mute master"));
  // A restart reads the value back.
  ProfileManager::FreeAllProfiles();
  // The free made all earlier profile pointers invalid, so the profile is looked up again by name,
  // and the 51 found there can only have come from the file.
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  ASSERT_NE(ProfileManager::FindProfile(Z_String(u"Ann")), nullptr);
  EXPECT_EQ(ProfileManager::FindProfile(Z_String(u"Ann"))->audio.values[ProfileAudioSettings::kMusicVolume], 51);
}

TEST_F(OptionsFrameTest, DeleteFollowsTheChooserAndAsksFirst) {
  AddProfile(u"Cid");
  OpenFrame();
  // Entry 0 cannot be deleted.
  EXPECT_FALSE(Enabled(15, OF::kDeleteProfile));
  // Choosing an entry makes that profile current at once, without Done. With Ann, Bob and Cid as
  // entries 0, 1 and 2, this picks Cid.
  Choose(18, ProfileOptionsPage::kChooser, 2);
  EXPECT_TRUE(Enabled(15, OF::kDeleteProfile));
  EXPECT_STREQ(Current().info.name.GetNarrow(), "Cid");
  Choose(18, ProfileOptionsPage::kChooser, 0);
  EXPECT_FALSE(Enabled(15, OF::kDeleteProfile));
  EXPECT_STREQ(Current().info.name.GetNarrow(), "Ann");
  Choose(18, ProfileOptionsPage::kChooser, 2);

  // No keeps everything.
  Click(kit::kDemoOptionsFrameScreen, OF::kDeleteProfile);
  // No Frames call comes before this: the dialog is expected to be up by the time the click
  // returns.
  ASSERT_EQ(F::CurrentKind(), OF::kConfirmDialog);
  Click(kit::kDemoConfirmDialog, ConfirmDialog::kNo);
  Frames();
  EXPECT_EQ(F::CurrentKind(), OF::kProfilePage);
  EXPECT_NE(ProfileManager::FindProfile(Z_String(u"Cid")), nullptr);
  // The step that was waiting for the answer must be gone after No; left in the queue, it could
  // act on a later answer.
  EXPECT_EQ(F::QueuedCount(), 0u);

  // Yes deletes the last entry: the one before is chosen and current.
  const std::string file = (root_ / "PlayerProfiles" / "profileCid.kvf").string();
  // Checked beforehand so that the file's absence after Yes proves a deletion.
  ASSERT_TRUE(fs::exists(file));
  Click(kit::kDemoOptionsFrameScreen, OF::kDeleteProfile);
  Click(kit::kDemoConfirmDialog, ConfirmDialog::kYes);
  Frames();
  EXPECT_EQ(F::CurrentKind(), OF::kProfilePage);
  EXPECT_EQ(ProfileManager::FindProfile(Z_String(u"Cid")), nullptr);
  EXPECT_FALSE(fs::exists(file));
  auto* chooser = Get<UIDropDownList>(18, ProfileOptionsPage::kChooser);
  EXPECT_EQ(chooser->ItemCount(), 2u);
  // Entry 2 was removed from three, leaving 0 and 1, so the choice moves back to 1, which is Bob.
  EXPECT_EQ(chooser->FirstSelected(), 1);
  EXPECT_STREQ(Current().info.name.GetNarrow(), "Bob");
}

TEST_F(OptionsFrameTest, NewProfileNamesAreTrimmedCutAndRefusedWhenTaken) {
  OpenFrame();
  struct Case {
    const char16_t* typed;
    int32_t message;  // 0: made
    const char* name;
  };
  // The order of the rows matters. "ANN" is refused because names compare without regard to case.
  // The third row keeps 26 letters and 5 digits, 31 characters in all; the fourth has the same
  // first 31, so it is taken only because the third was made before it.
  const Case cases[] = {{u"  Cid  ", 0, "Cid"},
                        {u"ANN", 420, ""},
                        // 40 characters: the first 31 are the name, before the check.
                        {u"Abcdefghijklmnopqrstuvwxyz0123456789ABCD", 0, "Abcdefghijklmnopqrstuvwxyz01234"},
                        {u"Abcdefghijklmnopqrstuvwxyz01234zzzzzzzzz", 420, ""}};
  for (const Case& c : cases) {
    Click(kit::kDemoOptionsFrameScreen, OF::kNewProfile);
    ASSERT_EQ(F::CurrentKind(), OF::kNameDialog);
    TypeName(30, ProfileNameDialog::kName, c.typed);
    Click(kit::kDemoProfileNameDialog, ProfileNameDialog::kOk);
    if (c.message) {
      EXPECT_EQ(InGameInterface::messageTextId, c.message);
      // The step waits again for the next OK.
      EXPECT_EQ(F::QueuedCount(), 1u);
      // The message box goes first, then the name dialog is cancelled, and Frames lets the waiting
      // step finish. The next row then starts with an empty queue.
      InGameInterface::HideMessageBox();
      ProfileNameDialog::Cancel();
      Frames();
      EXPECT_EQ(F::QueuedCount(), 0u);
      continue;
    }
    Frames();
    EXPECT_EQ(F::CurrentKind(), OF::kProfilePage);
    ASSERT_NE(ProfileManager::FindProfile(Z_String(c.name)), nullptr) << c.name;
    EXPECT_STREQ(Current().info.name.GetNarrow(), c.name);
    EXPECT_STREQ(Current().info.fileName.GetNarrow(), c.name);
    EXPECT_TRUE(Enabled(15, OF::kDeleteProfile));
    Z_String chosen;
    Get<UIDropDownList>(18, ProfileOptionsPage::kChooser)->GetSelectedText(chosen);
    EXPECT_STREQ(chosen.GetNarrow(), c.name);
  }
  // A name that cannot be a file name is stored under its GUID text.
  Click(kit::kDemoOptionsFrameScreen, OF::kNewProfile);
  TypeName(30, ProfileNameDialog::kName, u"a/b:c");
  Click(kit::kDemoProfileNameDialog, ProfileNameDialog::kOk);
  Frames();
  // The lookup goes by the profile's name, which keeps the slash and colon; only the file name is
  // replaced.
  PlayerProfile* odd = ProfileManager::FindProfile(Z_String(u"a/b:c"));
  ASSERT_NE(odd, nullptr);
  Z_String guid;
  odd->FormatGuid(guid);
  EXPECT_STREQ(odd->info.fileName.GetNarrow(), guid.GetNarrow());
  EXPECT_TRUE(fs::exists(root_ / "PlayerProfiles" / ("profile" + std::string(guid.GetNarrow()) + ".kvf")));
}

TEST_F(OptionsFrameTest, TheNewProfileScreenKeepsAnExistingNameAndRunsTheQueuedSteps) {
  // Queued as pending before the screen opens. It stands for work that waits on a name, and the
  // test never calls Frames, so an accepted OK must run it.
  F::QueueAction([](void*) { ++gQueuedRuns; }, nullptr, F::kPending);
  F::GoTo(F::kNewProfile);
  // Blanks alone are refused with a message; nothing runs.
  TypeName(32, NewProfileScreen::kName, u"   ");
  Click(kit::kDemoNewProfileScreen, NewProfileScreen::kOk);
  EXPECT_EQ(InGameInterface::messageTextId, NewProfileScreen::kNameBlankText);
  EXPECT_EQ(gQueuedRuns, 0);
  InGameInterface::HideMessageBox();
  // Another case of an existing name: the current profile stays.
  TypeName(32, NewProfileScreen::kName, u"bob");
  Click(kit::kDemoNewProfileScreen, NewProfileScreen::kOk);
  // The refused blank name left the action in the queue, and this accepted one runs it exactly
  // once. An existing name is enough to go on, though it does not make Bob current.
  EXPECT_EQ(gQueuedRuns, 1);
  EXPECT_STREQ(Current().info.name.GetNarrow(), "Ann");
  EXPECT_FALSE(UIManager::IsScreenShown(Kind(32)));
  // A new name becomes the current profile, written at once.
  F::GoTo(F::kNewProfile);
  TypeName(32, NewProfileScreen::kName, u" Dee ");
  Click(kit::kDemoNewProfileScreen, NewProfileScreen::kOk);
  EXPECT_STREQ(Current().info.name.GetNarrow(), "Dee");
  // This screen gives the trimmed name to the online name too.
  EXPECT_STREQ(Current().info.onlineName.GetNarrow(), "Dee");
  EXPECT_TRUE(fs::exists(root_ / "PlayerProfiles" / "profileDee.kvf"));
}

TEST_F(OptionsFrameTest, TheProfilePageReadsAndWritesItsFields) {
  OpenFrame();
  PlayerProfile& p = Current();
  // Side entry 2: side 1 drawn at random, shown as entry 2 again.
  Choose(18, ProfileOptionsPage::kSide, 2);
  // The tournament locks fate and resources at entry 1.
  Choose(18, ProfileOptionsPage::kFate, 2);
  Check(18, ProfileOptionsPage::kTournament, true);
  // Fate was set to entry 2 just before, so finding 1 shows that the tournament box changed the
  // value as well as locking the list.
  EXPECT_EQ(OptionPage::DropIndex(Control(18, ProfileOptionsPage::kFate)), 1);
  EXPECT_FALSE(Enabled(18, ProfileOptionsPage::kFate));
  EXPECT_FALSE(Enabled(18, ProfileOptionsPage::kResources));
  // The new-game option is stored inverted.
  Check(18, ProfileOptionsPage::kGroupNewGames, false);
  // Entry 1 of the command mode disables the command switch.
  auto* mode = Get<UIChoiceList>(18, ProfileOptionsPage::kCommandMode);
  ASSERT_NE(mode, nullptr);
  mode->SetSelection(1);
  Kind(18)->OnControlEvent(kEventChoiceListChanged, mode, 1);
  EXPECT_FALSE(Enabled(18, ProfileOptionsPage::kCommandSwitch));
  // Called on the page directly, so only the profile object changes; nothing here goes through the
  // frame's Done and its file write.
  dynamic_cast<OptionPage*>(Kind(18))->SaveToProfile(p);
  // The stored number is not the entry number: entry 2 is stored as 0, and loading turns that 0
  // back into entry 2 below.
  EXPECT_EQ(p.info.gamePrefs[ProfileInfo::kSide], 0);
  EXPECT_EQ(p.setup.bytes[ProfileSetupPrefs::kTournament], 1);
  EXPECT_EQ(p.setup.values[ProfileSetupPrefs::kFate], 1);
  // The box was cleared, so the stored option is 1.
  EXPECT_EQ(p.info.options[ProfileInfo::kNewGameGroupOption], 1);
  EXPECT_EQ(p.info.orderQueueOption, 1);
  dynamic_cast<OptionPage*>(Kind(18))->LoadFromProfile(p);
  EXPECT_EQ(OptionPage::DropIndex(Control(18, ProfileOptionsPage::kSide)), 2);
  EXPECT_FALSE(OptionPage::Checked(Control(18, ProfileOptionsPage::kGroupNewGames)));

  // Without "AllowMaturity" the box is hidden and the profile stores 0.
  gMaturityAllowed = false;
  // Set to 1 first, so the 0 found after saving must have been written by the page.
  p.info.options[ProfileInfo::kMaturityOption] = 1;
  // Showing the page again makes it ask maturityAllowed anew, now that the answer is false.
  Kind(18)->OnShow();
  UIWidget* maturity = Control(18, ProfileOptionsPage::kMaturity);
  EXPECT_TRUE(maturity->hidden);
  EXPECT_TRUE(maturity->disabled);
  dynamic_cast<OptionPage*>(Kind(18))->SaveToProfile(p);
  EXPECT_EQ(p.info.options[ProfileInfo::kMaturityOption], 0);

  // No level is listed here: the display is cleared and the last level stays.
  p.setup.lastLevel = u"Far Hills";
  dynamic_cast<OptionPage*>(Kind(18))->LoadFromProfile(p);
  EXPECT_EQ(Get<UITextList>(18, ProfileOptionsPage::kLevels)->ItemCount(), 0u);
  EXPECT_STREQ(Get<UILabel>(18, ProfileOptionsPage::kLevelName)->text.GetNarrow(), "");
  EXPECT_STREQ(Get<UILabel>(18, ProfileOptionsPage::kPlayerCount)->text.GetNarrow(), "Players: 0");
  Choose(18, ProfileOptionsPage::kGameType, 3);
  dynamic_cast<OptionPage*>(Kind(18))->SaveToProfile(p);
  // With no level selected, saving keeps the old level name, while the game type chosen on the
  // same page is still stored.
  EXPECT_STREQ(p.setup.lastLevel.GetNarrow(), "Far Hills");
  EXPECT_EQ(p.setup.values[ProfileSetupPrefs::kGameType], 3);

  // Reset shows the built-in defaults; the profile keeps its values until saved.
  Click(kit::kDemoProfilePage, ProfileOptionsPage::kReset);
  // The list now shows entry 0, while the profile's 0 still stands for entry 2 from the earlier
  // save. The equal numbers do not mean that reset was stored.
  EXPECT_EQ(OptionPage::DropIndex(Control(18, ProfileOptionsPage::kSide)), 0);
  EXPECT_EQ(p.info.gamePrefs[ProfileInfo::kSide], 0);
}

TEST_F(OptionsFrameTest, TheSoundPageActsAtOnceAndKeepsTheMovieSwitchInTheIni) {
  OpenFrame();
  Click(kit::kDemoOptionsFrameScreen, OF::kSoundTab);
  Frames();
  ASSERT_EQ(F::CurrentKind(), OF::kSoundPage);
  PlayerProfile& p = Current();
  const uint8_t master = p.audio.values[ProfileAudioSettings::kMasterVolume];
  target_.calls.clear();
  auto* slider = Get<UISlider>(14, SoundGraphicsPage::kMasterVolume);
  // Slider positions run on a byte scale: 102 / 255 = 0.4, the volume the target is expected to
  // record.
  slider->SetSliderPosition(102);
  Kind(14)->OnControlEvent(kEventSliderChanged, slider, 0);
  Check(14, SoundGraphicsPage::kMusicMute, true);
  EXPECT_TRUE(target_.Has("master volume 0.4"));
  EXPECT_TRUE(target_.Has("mute music 1"));
  // The effect was heard at once, but the profile's byte waits for the page to be saved.
  EXPECT_EQ(p.audio.values[ProfileAudioSettings::kMasterVolume], master);

  // Defaults apply at once; the profile keeps its bytes until the page is saved.
  p.display.switches[ProfileDisplaySettings::kReflections] = 0;
  // Must follow the change above: it makes reflections 0 the last applied state, so the default of
  // 1 counts as a difference and reaches the target.
  ApplyProfileSettings::RememberAppliedProfile(p);
  target_.calls.clear();
  Click(kit::kDemoSoundGraphicsPage, SoundGraphicsPage::kDefaults);
  EXPECT_TRUE(target_.Has("reflections 1"));
  EXPECT_EQ(p.display.switches[ProfileDisplaySettings::kReflections], 0);
  dynamic_cast<OptionPage*>(Kind(14))->SaveToProfile(p);
  EXPECT_EQ(p.display.switches[ProfileDisplaySettings::kReflections], 1);

  // The movie switch persists in both states.
  for (bool on : {true, false, true}) {
    Check(14, SoundGraphicsPage::kLowQualityMovies, on);
    dynamic_cast<OptionPage*>(Kind(14))->SaveToProfile(p);
    EXPECT_EQ(SoundGraphicsPage::ReadLowQualityMovies(), on);
    // Turns the box the other way without saving, so the load that follows has to bring the state
    // back from the INI.
    Check(14, SoundGraphicsPage::kLowQualityMovies, !on);
    dynamic_cast<OptionPage*>(Kind(14))->LoadFromProfile(p);
    EXPECT_EQ(OptionPage::Checked(Control(14, SoundGraphicsPage::kLowQualityMovies)), on);
  }
}

// Offers themes 0 to 39, the first 20 for side 1 and the rest for side 2; from 40 on it returns
// false and leaves out untouched. The text id is the theme's own number, which DemoThemeName turns
// into a name.
bool DemoTheme(int32_t theme, FrontEndLists::ThemeInfo& out) {
  if (theme >= 40) return false;
  out.present = true;
  out.side = theme < 20 ? 1 : 2;
  out.nameTextId = theme;
  return true;
}
Z_String DemoThemeName(int32_t id) {
  Z_String s(u"Theme ");
  s.Append(Z_String(id));
  return s;
}

TEST_F(OptionsFrameTest, TheMusicPageEditsItsPlaylistBlock) {
  // Both hooks are set before the frame opens, so the lists already have their themes when the
  // music page fills them.
  FrontEndLists::themeInfo = &DemoTheme;
  FrontEndLists::themeText = &DemoThemeName;
  // Empties both playlists, so the adds below start from nothing whichever of them the page opens
  // on.
  Current().playlists.counts[0] = Current().playlists.counts[1] = 0;
  OpenFrame();
  Click(kit::kDemoOptionsFrameScreen, OF::kMusicTab);
  Frames();
  ASSERT_EQ(F::CurrentKind(), OF::kMusicPage);
  auto& page = *dynamic_cast<MusicPage*>(Kind(17));
  auto* available = Get<UITextList>(17, MusicPage::kAvailable);
  auto* list = Get<UITextList>(17, MusicPage::kPlaylist);
  ASSERT_TRUE(available && list);
  // Half of the 40 demo themes, since the list shows one side at a time.
  EXPECT_EQ(available->ItemCount(), 20u);
  EXPECT_FALSE(Enabled(17, MusicPage::kAdd));
  available->SetSelection(3);
  // Selecting in a text list is followed by an explicit event here, because the buttons are
  // updated in the page's handler.
  Kind(17)->OnControlEvent(kEventTextListSelectionChanged, available, 3);
  EXPECT_TRUE(Enabled(17, MusicPage::kAdd));
  EXPECT_FALSE(Enabled(17, MusicPage::kRemove));
  // 33 adds: the last is refused.
  for (int i = 0; i < 33; ++i) Click(kit::kDemoMusicPage, MusicPage::kAdd);
  EXPECT_EQ(list->ItemCount(), ProfileMusicPlaylists::kCapacity);
  // The test does not assume which playlist the page edits and takes the full one. If neither is
  // full, this gives 1 and the next check fails.
  const int32_t which = page.Block().counts[0] == ProfileMusicPlaylists::kCapacity ? 0 : 1;
  EXPECT_EQ(page.Block().counts[which], ProfileMusicPlaylists::kCapacity);
  // Index 31 is the last of 32 places. Entry 3 in the side 1 list is theme 3; from side 2 it would
  // have been 23.
  EXPECT_EQ(page.Block().themes[which][31], 3);
  // Picking in the playlist clears the other list's choice; remove keeps the place.
  list->SetSelection(31);
  Kind(17)->OnControlEvent(kEventTextListSelectionChanged, list, 31);
  EXPECT_LT(available->FirstSelected(), 0);
  EXPECT_FALSE(Enabled(17, MusicPage::kAdd));
  Click(kit::kDemoMusicPage, MusicPage::kRemove);
  EXPECT_EQ(list->ItemCount(), 31u);
  // Removing entry 31 leaves 0 to 30, so the choice drops to the new last entry, and another
  // remove could follow directly.
  EXPECT_EQ(list->FirstSelected(), 30);
  EXPECT_EQ(page.Block().counts[which], 31u);
  // The flag byte; the block reaches the profile when saved and comes back.
  Check(17, MusicPage::kFlag, true);
  EXPECT_EQ(page.Block().shuffle, 1);
  // The page edits a block of its own, and the profile gets the 31 entries and the flag only here.
  page.SaveToProfile(Current());
  EXPECT_EQ(Current().playlists.counts[which], 31u);
  EXPECT_EQ(Current().playlists.shuffle, 1);
  page.LoadFromProfile(Current());
  EXPECT_EQ(list->ItemCount(), 31u);
  // A name no theme has plays nothing.
  EXPECT_FALSE(page.PlayByName(Z_String(u"No such theme")));
  // Source entries other than 0 and 1 change nothing.
  Kind(17)->OnControlEvent(kEventDropDownCommitted, Control(17, MusicPage::kSource), 0);
  Choose(17, MusicPage::kSource, 1);
  // Entry 1 gives source 2, one more than the entry, and the list then holds the other 20 themes.
  EXPECT_EQ(page.Source(), 2);
  EXPECT_EQ(available->ItemCount(), 20u);
}

}  // namespace

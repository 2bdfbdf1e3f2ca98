// The dialogue, objective, hint, marker, message, music and sound exports:
// the dialogue history with and without a speaker's name, a skipped line, the
// talking animation of a live and of a dead speaker, the wait for a line, the
// HUD operations the scripts reach, the playlist and volume rules, and one
// table of the arguments every export refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/MissionLogScreen.h"
#include "hud/HudAlerts.h"
#include "hud/MainHud.h"
#include "hud/TextLineArea.h"
#include "script/ScriptEventRecord.h"
#include "script/exports/ScriptPresentationExports.h"
#include "tests/foundation/ArchiveTestFolder.h"
#include "tests/script/ScriptOrderFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"

namespace presentation_exports_test {

using script_order_test::Host;
using script_order_test::ScriptOrderTest;

// Bank 3 ("Mara") reads text entry 5, bank 4 (no name) entry 6; the
// interface-text table has 20 records, so ids 0..19 (and -1) are valid.
constexpr int32_t kMara = 3, kNameless = 4;
constexpr uint32_t kTextSlots = 57;
constexpr int32_t kInterfaceTexts = 20;
// Compared with GetFrontOrderType() to tell whether a speaker was really given the talking
// animation.
constexpr int32_t kPlayAnimationOrder = 18;
constexpr uint32_t kAnimationCompleteEvent = 37;
// NaN compares false with every number, so a plain range check such as x < 0 would let it through;
// the refusal table therefore tries it on float parameters.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Filled by the hooks that SetUp installs, one entry per call. Both vectors live at namespace
// scope and outlast a test, so SetUp empties them. An entry here is the completed flag: false for
// an objective just added.
std::vector<bool> gNarrations;
std::vector<int32_t> gSounds;

// Copies by the stored length instead of looking for a terminator, so a line that is too long or
// holds a stray zero would show up as a difference.
std::u16string Narrow16(const Z_String& s) { return std::u16string(s.GetWide(), size_t(s.GetLength())); }

std::vector<std::u16string> DialogueLog() {
  std::vector<std::u16string> out;
  for (const Z_String& s : MissionLogScreen::dialogueLines) out.push_back(Narrow16(s));
  return out;
}

// Counts marker slots by kind. A free slot has kind -1, so Markers(-1) equals HudAlerts::kMarkers
// when no marker is set.
int32_t Markers(int32_t kind) {
  int32_t n = 0;
  for (const HudAlerts::Marker& m : HudAlerts::Global().scriptMarkers) n += m.kind == kind ? 1 : 0;
  return n;
}

const TextLineArea& Messages() { return TextLineArea::Area(TextLineArea::kMessages); }

// Builds the two database tables and the text archive in memory and on disk, then swaps the HUD's
// services for recorders. Script bodies are plain function pointers and cannot capture, so a test
// hands them values through static members such as subject_ and reads results back through
// returned_ and resumed_.
class ScriptPresentationExportsTest : public ScriptOrderTest {
 protected:
  void SetUp() override {
    ScriptOrderTest::SetUp();
    kit::KitDatabase db;
    // Record numbers come from the order of adding: three absent records take 0 to 2, so the next
    // Add becomes kMara (3) and the one after it kNameless (4).
    for (int32_t a = 0; a < kMara; ++a) db.AddAbsent<23>();
    auto& mara = db.Add<23>();
    // field3 picks the text entry holding the bank's lines, field7 the id of the speaker's name in
    // the interface-text table; 0 there leaves the speaker without a name.
    mara.field3 = DatabaseValue::FromInt(5);
    mara.field7 = DatabaseValue::FromInt(900);
    auto& nameless = db.Add<23>();
    nameless.field3 = DatabaseValue::FromInt(6);
    nameless.field7 = DatabaseValue::FromInt(0);
    // Empty records are enough: the exports check an id against this table, while the words shown
    // come from the interfaceText hook below.
    for (int32_t i = 0; i < kInterfaceTexts; ++i) db.Add<73>();
    for (int table : {23, 73}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    kit::QvxWriter w;
    // Entries are named by a letter that rises with i (5 gives tf.txt, 23 gives tx.txt), so entry
    // numbers and name order agree. Only the entries the tests read hold texts; the rest are empty
    // tables that keep the numbering.
    for (uint32_t i = 0; i < 24; ++i) {
      std::vector<kit::TextTableEntry> texts;
      if (i == 5) texts = {{10, u"Hold the bridge."}, {20, u"They come!"}};
      if (i == 6) texts = {{5, u"Yes."}};
      if (i == DialogueSpeech::kInterfaceTextTable) texts = {{900, u"Mara"}};
      w.Add(u"", u"t" + std::u16string(1, char16_t(u'a' + i)) + u".txt", kit::BuildTextTable(texts), false);
    }
    // A zero handle means the archive did not open; the ASSERT stops here because the text cache
    // set up next depends on it.
    text_ = Z_Archive::Open(Z_String(folder_.Write("Text.QVX", w.Build()).c_str()), true);
    ASSERT_NE(text_, 0u);
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(kTextSlots, text_);
    // The hook is static and could still be set from an earlier test, so it is cleared before the
    // areas are built.
    TextLineArea::measureHook = nullptr;
    TextLineArea::SetUpLevelAreas();
    MissionLogScreen::ClearLists();
    HudAlerts::Global().Reset();
    gNarrations.clear();
    gSounds.clear();
    MainHud::objectiveServices = {};
    MainHud::objectiveServices.narrate = [](bool completed) { gNarrations.push_back(completed); };
    MainHud::objectiveServices.playSound = [](int32_t sound) { gSounds.push_back(sound); };
    // Turns the id into a letter, so an assertion shows which id arrived: 1 gives "text B", 12
    // gives "text M".
    MainHud::objectiveServices.interfaceText = [](int32_t id) { return u"text " + std::u16string(1, char16_t(u'A' + id)); };
    // Answers false with a zero position, so the 30, 40 that the objective test reads for waypoint
    // 1 cannot have come from this hook.
    MainHud::objectiveServices.waypoint = [](int32_t, float xyz[3]) {
      xyz[0] = xyz[1] = xyz[2] = 0.0f;
      return false;
    };
    // A known starting value: the refusal test ends by checking that the volume is still 0.5.
    DialogueSpeech::SetVolume(0.5f);
  }
  // The text cache was set up on text_, so the actors and the cache go before the archive is
  // closed. The hooks are emptied so that later tests do not call this file's recorders, and the
  // base fixture goes last, as it was set up first.
  void TearDown() override {
    DialogueSpeech::UnloadAllActors();
    MainHud::objectiveServices = {};
    HudAlerts::Global().Reset();
    MissionLogScreen::ClearLists();
    TextLineArea::ResetLevelAreas();
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    Z_Archive::Close(text_);
    ScriptOrderTest::TearDown();
  }
  // Loads both banks from inside a script call, because the exports need the handle of a running
  // script. Set self_ first: the call goes through it.
  static void LoadBoth() {
    Run0([](uint32_t h) {
      Host().DialogueLoadActor(h, kMara);
      Host().DialogueLoadActor(h, kNameless);
    });
  }
  static void Run0(void (*body)(uint32_t)) { self_->Run(body); }

  ArchiveTestFolder folder_;
  Z_Archive::Handle text_ = 0;
  MainHud hud_;
  static inline ScriptPresentationExportsTest* self_ = nullptr;
  // Carries an export's return value out of a script body.
  static inline uint32_t returned_ = 0;
};

TEST_F(ScriptPresentationExportsTest, DialogueHistoryJoinsNameAndLineAndASkippedLineOnlyEntersIt) {
  self_ = this;
  LoadBoth();
  Unit* speaker = Placed(kSoldier, 0, 100, 100);
  subject_ = speaker->GetHandle();
  // Taken before any line is played, so the check after the skip compares with the speaker's own
  // idle order instead of a fixed number.
  const int32_t idle = speaker->orderController.GetFrontOrderType();
  Run([](uint32_t h) {
    Host().AddDialogueText(h, 10, kMara);
    Host().AddDialogueText(h, 5, kNameless);  // no name text: ": " and the line
    Host().AddDialogueText(h, 99, kMara);     // a missing line: the name alone
    const char16_t plain[] = u"Plain words";
    Host().AddDialogueString(h, plain, 11);
  });
  EXPECT_EQ(DialogueLog(), (std::vector<std::u16string>{u"Mara: Hold the bridge.", u": Yes.", u"Mara: ",
                                                        u"Plain words"}));
  MissionLogScreen::ClearLists();
  // During the player's skip the line enters the history, but nothing plays,
  // animates or waits, and the answer is 0.
  ScriptManager::SetSkipping(true, false);
  // The skipped call below asks for everything at once: a wait, an animation on a live unit and a
  // history entry. Only the history entry may come of it.
  resumed_ = false;
  Run([](uint32_t h) {
    returned_ = Host().DialoguePlayLine(h, kMara, 20, true, 500, subject_, 5, 0, true);
    resumed_ = true;
  });
  EXPECT_TRUE(resumed_) << "a skipped line does not wait";
  EXPECT_EQ(returned_, 0u);
  EXPECT_EQ(DialogueLog(), (std::vector<std::u16string>{u"Mara: They come!"}));
  // An unchanged front order shows that no animation was ordered, and the empty event list that
  // nothing was registered to wait for its end.
  EXPECT_EQ(speaker->orderController.GetFrontOrderType(), idle);
  EXPECT_EQ(iface.EventCount(), 0u);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

TEST_F(ScriptPresentationExportsTest, TheTalkingAnimationOfALiveSpeakerAndTheWaitForTheLine) {
  self_ = this;
  LoadBoth();
  Unit* speaker = Placed(kSoldier, 0, 100, 100);
  Unit* fallen = Placed(kSoldier, 0, 110, 100);
  subject_ = speaker->GetHandle();
  other_ = fallen->GetHandle();
  fallen->Kill(true);
  // Read after Kill, so whatever dying does to the orders is already part of the value compared
  // later.
  const int32_t fallenFront = fallen->orderController.GetFrontOrderType();
  // A line with wait suspends the script for the line's length (no recording
  // here: 0 ms, so the next tick resumes it); without history none is added.
  resumed_ = false;
  Run([](uint32_t h) {
    returned_ = Host().DialoguePlayLine(h, kMara, 10, true, 0, subject_, 5, 0, false);
    resumed_ = true;
  });
  // Even a line of 0 ms suspends: Run comes back with the body halfway through, and only
  // TickScripts lets it reach resumed_ = true.
  EXPECT_FALSE(resumed_) << "waits for the line";
  EXPECT_EQ(speaker->orderController.GetFrontOrderType(), kPlayAnimationOrder);
  // ASSERT and not EXPECT, because the next line dereferences the first event.
  ASSERT_EQ(iface.EventCount(), 1u);
  EXPECT_EQ(iface.EventAt(0)->type, kAnimationCompleteEvent);
  TickScripts();
  EXPECT_TRUE(resumed_);
  EXPECT_EQ(returned_, 0u);
  EXPECT_TRUE(DialogueLog().empty());
  // A dead speaker takes no order and leaves no event that could never fire.
  Run([](uint32_t h) { Host().DialoguePlayLine(h, kMara, 10, false, 0, other_, 5, 0, false); });
  // The one event is still the live speaker's from above; a second would mean the dead unit had
  // registered one.
  EXPECT_EQ(iface.EventCount(), 1u);
  EXPECT_EQ(fallen->orderController.GetFrontOrderType(), fallenFront);
  // No unit (-1) or no animation (-1): the line alone.
  Run([](uint32_t h) {
    // Unit handles are unsigned, so "no unit" arrives as 0xFFFFFFFF. The second call has a valid
    // unit but no animation, so each missing half is tried alone.
    Host().DialoguePlayLine(h, kMara, 10, false, 0, 0xFFFFFFFFu, 5, 0, false);
    Host().DialoguePlayLine(h, kMara, 10, false, 0, subject_, -1, 0, false);
  });
  EXPECT_EQ(iface.EventCount(), 1u);
}

TEST_F(ScriptPresentationExportsTest, ObjectivesHintsMarkersAndMessagesReachTheHud) {
  self_ = this;
  Run([](uint32_t h) {
    // The last argument says whether the objective is announced. Objective 10 is added silently,
    // 12 and 11 aloud, which gives two narrations for three objectives.
    Host().AddNewMainObjective(h, 10, false);
    Host().AddNewMainObjective(h, 12, true);
    Host().AddNewChildObjective(h, 10, 11, true);
    // The type becomes the kind of the objective's minimap marker, so 1 here is what Markers(1)
    // counts below.
    Host().SetObjectiveType(h, 11, 1);
    Host().SetObjectiveWaypoint(h, 11, 1);
    Host().AddMinimapMarkerAtWaypoint(h, 2, 3);
    // Added and removed with the same position and kind, so no marker of kind 4 may remain.
    Host().AddMinimapMarker(h, 5.0f, 6.0f, 0.0f, 4);
    Host().RemoveMinimapMarker(h, 5.0f, 6.0f, 0.0f, 4);
    Host().AddHintText(h, 12);
    const char16_t run[] = u"Run!";
    // The length is passed on its own and decides what is shown: 4 gives "Run!", while 3 in the
    // next call cuts the same buffer to "Run".
    Host().TextMessage(h, run, 4);
    Host().TextMessageColor(h, run, 3, 0xFF00FF00u);
    Host().AddObjectivesTextIds(h, 1, 2);
  });
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  // Only the announced objectives narrate.
  EXPECT_EQ(gNarrations, (std::vector<bool>{false, false}));
  Objective* child = hud_.FindObjective(11);
  ASSERT_NE(child, nullptr);
  // Waypoint 1 lies at 30, 40, so this shows that the objective took over the waypoint's position.
  EXPECT_EQ(child->position[0], 30.0f);
  EXPECT_EQ(child->position[1], 40.0f);
  EXPECT_EQ(Markers(1), 1);
  EXPECT_EQ(Markers(3), 1);
  EXPECT_EQ(Markers(4), 0);
  // Completing the objective also takes its marker off the minimap: Markers(1) drops from 1 to 0.
  Run([](uint32_t h) { Host().MarkObjectiveAsComplete(h, 11); });
  EXPECT_TRUE(child->complete);
  EXPECT_EQ(Markers(1), 0);
  // The hint: its text in the history and sound 284.
  EXPECT_EQ(hud_.hintTexts, (std::vector<std::u16string>{u"text M"}));
  EXPECT_EQ(gSounds, (std::vector<int32_t>{284}));
  // Messages: opaque red unless a colour is given.
  ASSERT_EQ(Messages().ShownCount(), 2u);
  EXPECT_EQ(Messages().ShownText(0), u"Run!");
  EXPECT_EQ(Messages().ShownColour(0).argb, 0xFFFF0000u);
  EXPECT_EQ(Messages().ShownText(1), u"Run");
  EXPECT_EQ(Messages().ShownColour(1).argb, 0xFF00FF00u);
  ASSERT_EQ(MissionLogScreen::objectiveTitles.size(), 1u);
  // Text ids 1 and 2 become the title and the text of one entry, in that order.
  EXPECT_EQ(Narrow16(MissionLogScreen::objectiveTitles[0]), u"text B");
  EXPECT_EQ(Narrow16(MissionLogScreen::objectiveTexts[0]), u"text C");
}

TEST_F(ScriptPresentationExportsTest, PlaylistVolumeAndFadeRules) {
  self_ = this;
  struct Case {
    int32_t pieces[10];
    std::vector<int32_t> list;
  };
  // The first piece is kept whatever it is, and each later -1 is left out without ending the list:
  // 3, -1, 5 gives 3, 5.
  const Case cases[] = {
      {{3, -1, 5, -1, -1, -1, -1, -1, -1, -1}, {3, 5}},
      {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {-1}},  // the first always goes (and is then refused)
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(script_exports::PlaylistPieces(c.pieces), c.list);
  // Volumes are held to 0..1, and a value already inside comes back unchanged, so exact comparison
  // of floats is right here.
  const float volumes[][2] = {{1.5f, 1.0f}, {-0.25f, 0.0f}, {0.4f, 0.4f}, {1.0f, 1.0f}};
  for (const auto& v : volumes) EXPECT_EQ(script_exports::ClampedVolume(v[0]), v[1]) << v[0];
  // A negative fade becomes 0, an immediate change, and is not refused.
  EXPECT_EQ(script_exports::FadeTime(-2.0f), 0.0f);
  EXPECT_EQ(script_exports::FadeTime(1.5f), 1.5f);
  // The dialogue volume is kept without the sound system.
  static float got[2];
  Run([](uint32_t h) {
    Host().SoundSetDialogueSystemVolume(h, 1.5f);
    got[0] = Host().SoundGetDialogueSystemVolume(h);
    Host().SoundSetDialogueSystemVolume(h, -3.0f);
    got[1] = Host().SoundGetDialogueSystemVolume(h);
    Host().SoundStopSound(h, 0, 1.0f);  // no sound: nothing, nothing reported
    // The valid counterpart of the refused playlist further down: pieces 3 and 5 with a gap
    // between them pass without a report.
    Host().MusicSetMusicPlayList(h, false, 3, -1, 5, -1, -1, -1, -1, -1, -1, -1);
  });
  EXPECT_EQ(got[0], 1.0f);
  EXPECT_EQ(got[1], 0.0f);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Each bad argument is reported once under the export's name and changes
// nothing the test can see.
TEST_F(ScriptPresentationExportsTest, BadArgumentsAreRefusedAndReported) {
  self_ = this;
  LoadBoth();
  // Objective 10 must exist, so that the rows naming it can fail only through their other
  // argument. It is also the single child counted at the end.
  Run([](uint32_t h) { Host().AddNewMainObjective(h, 10, false); });
  struct Case {
    const char* name;
    void (*call)(uint32_t);
  };
  // Each row is meant to have one bad argument. kInterfaceTexts (20) is the first id past 0..19,
  // and the child objective uses -7 because -1 is accepted as an id.
  const Case cases[] = {
      {"DialogueLoadActor", [](uint32_t h) { Host().DialogueLoadActor(h, 41); }},
      {"DialogueLoadActor", [](uint32_t h) { Host().DialogueLoadActor(h, -1); }},
      {"DialoguePlayLine", [](uint32_t h) { Host().DialoguePlayLine(h, 41, 10, true, 0, 0xFFFFFFFFu, -1, 0, true); }},
      {"AddDialogueText", [](uint32_t h) { Host().AddDialogueText(h, 10, 99); }},
      {"AddNewMainObjective", [](uint32_t h) { Host().AddNewMainObjective(h, kInterfaceTexts, true); }},
      {"AddNewChildObjective", [](uint32_t h) { Host().AddNewChildObjective(h, 10, -7, true); }},
      {"SetObjectiveType", [](uint32_t h) { Host().SetObjectiveType(h, 10, 5); }},
      {"SetObjectiveLocation", [](uint32_t h) { Host().SetObjectiveLocation(h, 10, kNaN, 0, 0); }},
      {"AddHintText", [](uint32_t h) { Host().AddHintText(h, 500); }},
      {"AddObjectivesTextIds", [](uint32_t h) { Host().AddObjectivesTextIds(h, 1, kInterfaceTexts); }},
      {"AddNewUnitHint", [](uint32_t h) { Host().AddNewUnitHint(h, 85); }},
      {"AddNewBuildingHint", [](uint32_t h) { Host().AddNewBuildingHint(h, 41); }},
      {"AddNewUpgradeHint", [](uint32_t h) { Host().AddNewUpgradeHint(h, 70); }},
      {"AddNewSpellPowerHint", [](uint32_t h) { Host().AddNewSpellPowerHint(h, 10); }},
      {"AddNewBattleGearHint", [](uint32_t h) { Host().AddNewBattleGearHint(h, 61); }},
      {"AddMinimapMarker", [](uint32_t h) { Host().AddMinimapMarker(h, 1, 2, 0, 5); }},
      {"AddMinimapMarker", [](uint32_t h) { Host().AddMinimapMarker(h, kNaN, 2, 0, 1); }},
      {"AddMinimapMarkerAtWaypoint", [](uint32_t h) { Host().AddMinimapMarkerAtWaypoint(h, 0, -1); }},
      {"SoundPlaySound", [](uint32_t h) { Host().SoundPlaySound(h, 417, 1.0f, 0.0f); }},
      {"SoundPlaySound", [](uint32_t h) { Host().SoundPlaySound(h, 3, kNaN, 0.0f); }},
      {"SoundPlaySpeechFXEvent", [](uint32_t h) { Host().SoundPlaySpeechFXEvent(h, 20, 0, false, 1.0f); }},
      {"SoundPlaySpeechFXEvent", [](uint32_t h) { Host().SoundPlaySpeechFXEvent(h, 0, 85, false, 1.0f); }},
      {"SoundPlaySpeechFXEventPos", [](uint32_t h) { Host().SoundPlaySpeechFXEventPos(h, 20, subject_, false, 1.0f); }},
      {"MusicSetMusicPlayList",
       [](uint32_t h) { Host().MusicSetMusicPlayList(h, true, 3, 83, -1, -1, -1, -1, -1, -1, -1, -1); }},
      {"MusicAddToPlaylist", [](uint32_t h) { Host().MusicAddToPlaylist(h, -1); }},
      {"MusicLockToTheme", [](uint32_t h) { Host().MusicLockToTheme(h, 3, true); }},
      {"MusicPlayMusic", [](uint32_t h) { Host().MusicPlayMusic(h, 0, 1, 1.0f, kNaN, false); }},
      {"MusicSetThemeVolume", [](uint32_t h) { Host().MusicSetThemeVolume(h, 1, kNaN); }},
      {"SoundSetDialogueSystemVolume", [](uint32_t h) { Host().SoundSetDialogueSystemVolume(h, kNaN); }},
      {"SoundSetMasterSystemVolume", [](uint32_t h) { Host().SoundSetMasterSystemVolume(h, 1.0f, kNaN); }},
      {"SoundStopAllSounds", [](uint32_t h) { Host().SoundStopAllSounds(h, kNaN); }},
      {"TextMessage", [](uint32_t h) { Host().TextMessage(h, nullptr, 3); }},
  };
  // The SoundPlaySpeechFXEventPos row reads subject_ when it runs, so a real unit is placed before
  // the loop and the event number 20 stays its only bad value.
  subject_ = Placed(kSoldier, 0, 100, 100)->GetHandle();
  for (const Case& c : cases) {
    // Counting starts again for each row. Count of 1 and Total of 1 together mean one report,
    // under this export's name and no other.
    ScriptDiagnostics::Reset();
    Run(c.call);
    EXPECT_EQ(ScriptDiagnostics::Count(c.name), 1u) << c.name;
    EXPECT_EQ(ScriptDiagnostics::Total(), 1u) << c.name;
  }
  // Nothing changed: the one objective, no marker, message, history or event.
  EXPECT_EQ(hud_.ObjectiveRoot()->children.size(), 1u);
  // Still without a marker kind, so the refused type 5 was not stored.
  EXPECT_EQ(hud_.FindObjective(10)->markerKind, -1);
  EXPECT_EQ(Markers(-1), HudAlerts::kMarkers);
  EXPECT_EQ(Messages().ShownCount(), 0u);
  EXPECT_TRUE(DialogueLog().empty());
  EXPECT_TRUE(hud_.hintTexts.empty());
  EXPECT_TRUE(gSounds.empty());
  // Still the value from SetUp, so the NaN volume was not stored.
  EXPECT_EQ(DialogueSpeech::GetVolume(), 0.5f);
  EXPECT_EQ(iface.EventCount(), 0u);
  EXPECT_TRUE(MissionLogScreen::objectiveTitles.empty());
}

}  // namespace presentation_exports_test

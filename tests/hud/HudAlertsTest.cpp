// The HUD's alert records with recorded services: attack alerts with their
// spacing, throttle and blink, damage groups by handle, ally signals and
// quick messages, recent places and the jumps, flashes and markers.
#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>
#include <vector>

#include "hud/HudAlerts.h"

namespace hud_alerts_test {

uint32_t gNow = 0;
float gCameraX = -1000.0f, gCameraY = -1000.0f;
bool gInView = false, gOut = false;
std::vector<std::string> gHeard;
std::set<uint32_t> gAlive;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class HudAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 100000;
    gCameraX = gCameraY = -1000.0f;
    gInView = gOut = false;
    gHeard.clear();
    gAlive.clear();
    HudAlerts::Global().Reset();
    HudAlerts::Services& s = HudAlerts::services;
    s = {};
    s.clock = [] { return gNow; };
    s.localPlayerOut = [] { return gOut; };
    s.cameraTarget = [](float& x, float& y) {
      x = gCameraX;
      y = gCameraY;
      return true;
    };
    s.inView = [](const HudAlerts::Point&) { return gInView; };
    s.onMinimap = [](float x, float y) { return x >= 0 && y >= 0 && x <= 256 && y <= 256; };
    s.localSide = [] { return 1; };
    s.senderSide = [](int32_t slot) { return slot == 3 ? 2 : 1; };
    s.intervalMs = [](int32_t which) { return uint32_t(1000 * (which + 1)); };
    s.narration = [](int32_t side, int32_t which) { return side * 100 + which; };
    s.playSound = [](int32_t id) { gHeard.push_back("sound " + std::to_string(id)); };
    s.narrate = [](int32_t id, bool queued) {
      gHeard.push_back(std::string(queued ? "queued " : "spoken ") + std::to_string(id));
    };
    s.hintEvent = [](int32_t e) { gHeard.push_back("hint " + std::to_string(e)); };
    s.hintMessage = [](const std::u16string& text) { gHeard.push_back("message " + Narrow(text)); };
    s.chatSound = [] { return true; };
    s.senderName = [](int32_t, std::u16string& out) {
      out = u"%s Ann";  // a name is never a format
      return true;
    };
    s.text = [](int32_t id, std::u16string& out) {
      out = u"text " + std::u16string(1, char16_t(u'0' + id - 1098));
      return true;
    };
    s.stillDamaged = [](uint32_t h) { return gAlive.count(h) != 0; };
    s.sendSignal = [](int32_t kind, float x, float) {
      gHeard.push_back("send " + std::to_string(kind) + " " + std::to_string(int(x)));
    };
    s.groundPoint = [](float& x, float& y) {
      x = 77;
      y = 88;
      return true;
    };
  }
  void TearDown() override {
    HudAlerts::services = {};
    HudAlerts::Global().Reset();
  }
  static int32_t Active() {
    int32_t n = 0;
    for (const HudAlerts::Ping& a : HudAlerts::Global().attackAlerts) n += a.active;
    return n;
  }
};

TEST_F(HudAlertsTest, AttackAlertsAreSpacedThrottledAndKeptAwayFromTheCamera) {
  HudAlerts& h = HudAlerts::Global();
  h.AddAttackAlert({100, 100, 0}, 0);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"hint 4", "sound 255", "queued 100"}));
  h.AddAttackAlert({115, 100, 0}, 0);  // 15 away: the same alert
  EXPECT_EQ(Active(), 1);
  h.AddAttackAlert({125, 100, 0}, 1);  // 25 away: a second
  EXPECT_EQ(Active(), 2);
  // Where the camera looks there is no alert.
  gCameraX = 200, gCameraY = 190;
  h.AddAttackAlert({200, 205, 0}, 0);
  EXPECT_EQ(Active(), 2);
  // Eight in all; the ninth is dropped, but its sound and narration follow
  // the throttle (kind 0's interval is 1 s).
  for (int i = 0; i < 6; ++i) h.AddAttackAlert({10.0f + 30.0f * float(i), 10, 0}, 3);
  EXPECT_EQ(Active(), 8);
  gHeard.clear();
  gNow += 1000;
  h.AddAttackAlert({10, 240, 0}, 0);
  EXPECT_EQ(Active(), 8);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"sound 255", "queued 100"}));
  gHeard.clear();
  gNow += 999;
  h.AddAttackAlert({60, 240, 0}, 0);
  EXPECT_TRUE(gHeard.empty()) << "within the throttle";
  // In view: the narration without the sound; kind 5 has no narration.
  gNow += 5000;
  gInView = true;
  h.AddAttackAlert({90, 240, 0}, 0);
  h.AddAttackAlert({120, 240, 0}, 5);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"queued 100"}));
  // Nothing once the local player is out.
  gOut = true;
  h.Reset();
  h.AddAttackAlert({100, 100, 0}, 0);
  EXPECT_EQ(Active(), 0);
}

TEST_F(HudAlertsTest, AlertsBlinkEveryHalfSecondAndEndAfterEight) {
  HudAlerts& h = HudAlerts::Global();
  const uint32_t start = gNow;
  h.AddAttackAlert({100, 100, 0}, 2);
  HudAlerts::Ping& a = h.attackAlerts[0];
  EXPECT_TRUE(HudAlerts::Blink(a, start + 100));
  EXPECT_FALSE(HudAlerts::Blink(a, start + 500));
  EXPECT_FALSE(HudAlerts::Blink(a, start + 999));
  EXPECT_TRUE(HudAlerts::Blink(a, start + 1000));
  EXPECT_FLOAT_EQ(HudAlerts::PingAlpha(a, start + 375), 0.5f);
  EXPECT_FLOAT_EQ(HudAlerts::PingAlpha(a, start + 5000), 1.0f);
  h.Update(start + 7999);
  EXPECT_TRUE(h.AnyAttackAlert());
  h.Update(start + 8000);
  EXPECT_FALSE(h.AnyAttackAlert());
}

TEST_F(HudAlertsTest, RecentPlacesKeepFiveAndTheJumpsCycle) {
  HudAlerts& h = HudAlerts::Global();
  for (int i = 1; i <= 6; ++i) h.AddRecentAlertPosition({float(i), 0, 0});
  EXPECT_EQ(h.recentCount, 5);
  float x = 0, y = 0;
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(h.NextRecentAlert(x, y));
    order.push_back(int(x));
  }
  EXPECT_EQ(order, (std::vector<int>{6, 5, 4, 3, 2, 6})) << "newest first; the oldest dropped";
  // A new place restarts the cycle at the newest.
  h.AddRecentAlertPosition({9, 0, 0});
  ASSERT_TRUE(h.NextRecentAlert(x, y));
  EXPECT_EQ(x, 9.0f);
  // The attack alerts in turn, wrapping.
  EXPECT_FALSE(h.NextAttackAlert(x, y));
  h.attackAlerts[2].active = h.attackAlerts[6].active = 1;
  h.attackAlerts[2].at.x = 20, h.attackAlerts[6].at.x = 60;
  order.clear();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(h.NextAttackAlert(x, y));
    order.push_back(int(x));
  }
  EXPECT_EQ(order, (std::vector<int>{20, 60, 20}));
}

TEST_F(HudAlertsTest, DamageGroupsHoldHandlesThatLeaveWhenTheyNoLongerResolve) {
  HudAlerts& h = HudAlerts::Global();
  gAlive = {1, 2, 3};
  h.AddDamagedObject(1, {50, 50, 0});
  EXPECT_EQ(gHeard, (std::vector<std::string>{"sound 290", "hint 3"}));
  h.AddDamagedObject(2, {56, 57, 0});  // within 10: joins
  h.AddDamagedObject(3, {80, 50, 0});
  EXPECT_EQ(h.DamageGroupCount(), 2);
  EXPECT_EQ(h.flashes[0].kind, 3);
  EXPECT_EQ(h.recent[0].x, 80.0f);
  // The first thing is freed: its handle leaves its group at the next update.
  gAlive.erase(1);
  h.Update(gNow);
  EXPECT_FALSE(h.IsDamagedObject(1));
  EXPECT_TRUE(h.IsDamagedObject(2));
  h.RemoveDamagedObject(2);
  h.RemoveDamagedObject(99);
  EXPECT_EQ(h.DamageGroupCount(), 1) << "an emptied group is free";
}

TEST_F(HudAlertsTest, FlashesFadeInAndEveryUsedOneStays) {
  HudAlerts& h = HudAlerts::Global();
  for (int k = 2; k <= 6; ++k) h.AddMinimapFlash(k, {float(k), 0, 0});
  EXPECT_EQ(h.flashes[3].kind, 5);  // the fifth is ignored
  h.flashes[1] = HudAlerts::Flash{};
  h.Update(gNow + 375);
  EXPECT_FLOAT_EQ(h.flashes[0].alpha, 0.5f);
  EXPECT_FLOAT_EQ(h.flashes[3].alpha, 0.5f) << "a used flash after a freed one still advances";
  h.Update(gNow + 800);
  EXPECT_FLOAT_EQ(h.flashes[0].alpha, 1.0f);
  h.Update(gNow + 801);
  EXPECT_EQ(h.flashes[0].kind, -1);
}

TEST_F(HudAlertsTest, ScriptMarkersAreUniqueAndTheTableHoldsSixtyFour) {
  HudAlerts& h = HudAlerts::Global();
  h.AddScriptMarker({5, 6, 0}, 1);
  h.AddScriptMarker({5, 6, 0}, 1);
  h.AddScriptMarker({5, 6, 0}, -1);
  int32_t used = 0;
  for (const auto& m : h.scriptMarkers) used += m.kind != -1;
  EXPECT_EQ(used, 1);
  h.RemoveScriptMarker({5, 6, 0}, 1);
  EXPECT_EQ(h.scriptMarkers[0].kind, -1);
  for (int i = 0; i < 65; ++i) h.AddScriptMarker({float(i), 0, 0}, 0);
  EXPECT_EQ(h.scriptMarkers[63].at.x, 63.0f);
  h.CollectFrameMarkers();
  EXPECT_EQ(h.frameMarkers[63].kind, 0);
  h.ClearFrameMarkers();
  EXPECT_EQ(h.frameMarkers[0].kind, -1);
}

TEST_F(HudAlertsTest, AllySignalsAndQuickMessages) {
  HudAlerts& h = HudAlerts::Global();
  // Sent from here: the command, then the signal with its flash and narration.
  h.SendAllySignal6(30, 40, true);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"send 6 30", "queued 105"}));
  EXPECT_TRUE(h.signals[1].active);
  EXPECT_EQ(h.flashes[0].kind, 6);
  // An ally's: shown, not sent again; "here" is the game mouse's ground point.
  gHeard.clear();
  h.SendAllySignal5(FLT_MAX, 0, false);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"queued 104"}));
  EXPECT_EQ(h.signals[0].at.x, 77.0f);
  // Within signal 5's interval (2 s) no second narration.
  gHeard.clear();
  h.SendAllySignal5(10, 10, false);
  EXPECT_TRUE(gHeard.empty());
  // Quick messages: kinds 1..5 only, the sender's side's narration, the
  // name and the text joined as they are.
  h.ShowAllyMessage(3, 2);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"spoken 207", "message %s Ann>> text 1"}));
  gHeard.clear();
  h.ShowAllyMessage(3, 6);
  h.ShowAllyMessage(3, 0);
  EXPECT_TRUE(gHeard.empty());
  h.ShowAllyMessage(1, 5);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"message %s Ann>> text 4"})) << "within the message interval";
}

}  // namespace hud_alerts_test

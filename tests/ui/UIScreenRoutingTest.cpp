// How a screen hands mouse and keys to its widgets: which widget a press,
// release or move reaches, focus, capture, hover, the tab order and tooltips.
// The widgets are recording widgets placed by hand; later-placed ones are
// drawn last and hit first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/RecordingWidget.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITooltipWindow.h"

namespace {

using Log = std::vector<std::string>;

class Routing : public testing::Test {
 protected:
  // a: left half (tab 2), b: right half (tab 0), c: a small one over the
  // middle of the left half (tab 5), d: outside everything else (tab 1).
  void SetUp() override {
    Place(s, a, 0.0f, 0.0f, 0.5f, 1.0f, 2);
    Place(s, b, 0.5f, 0.0f, 0.5f, 1.0f, 0);
    Place(s, c, 0.2f, 0.4f, 0.1f, 0.1f, 5);
    Place(s, d, 2.0f, 2.0f, 0.1f, 0.1f, 1);
  }
  void TearDown() override { UIManager::ClearScreenStack(); }
  Log Take() {
    Log out;
    out.swap(log);
    return out;
  }
  std::string FocusName() const {
    const UIWidget* f = s.GetFocusControl();
    return f == &a ? "a" : f == &b ? "b" : f == &c ? "c" : f == &d ? "d" : f ? "?" : "-";
  }

  Log log;
  UIScreen s;
  RecordingWidget a{"a", log}, b{"b", log}, c{"c", log}, d{"d", log};
};

TEST_F(Routing, PressesFocusTheTopmostWidgetThatTakesInput) {
  s.OnLButtonDown(0.25f, 0.45f, 1);  // c lies over a
  EXPECT_EQ(Take(), (Log{"c:FocusGained", "c:OnLButtonDown 1"}));
  c.Disable();
  s.OnRDoubleClick(0.25f, 0.45f, 4);  // disabled: the press goes through to a
  EXPECT_EQ(Take(), (Log{"c:FocusLost", "a:FocusGained", "a:OnRDoubleClick 4"}));
  c.Enable();
  c.inputTransparent = true;
  s.OnMButtonDown(0.25f, 0.45f, 0);  // see-through: a again, already focused
  EXPECT_EQ(Take(), (Log{"a:OnMButtonDown 0"}));
  s.OnLButtonUp(1.5f, 1.5f, 0);  // a release on empty space changes nothing
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(FocusName(), "a");
  s.OnLButtonDown(1.5f, 1.5f, 0);  // a press there clears the focus
  EXPECT_EQ(Take(), (Log{"a:FocusLost"}));
  EXPECT_EQ(FocusName(), "-");
  // A screen that does not take input ignores everything.
  s.inputBlocked = true;
  s.OnLButtonDown(0.75f, 0.5f, 0);
  s.OnKeyTab(0);
  s.OnMouseMove(0.75f, 0.5f, 0);
  EXPECT_EQ(Take(), Log{});
}

TEST_F(Routing, ReleasesFollowTheCaptureUntilItsWidgetIsDisabled) {
  s.OnLButtonDown(0.75f, 0.5f, 0);
  s.SetCapture(&b);
  EXPECT_EQ(UIManager::GetCaptureScreen(), &s);
  Take();
  s.OnLButtonUp(0.1f, 0.1f, 8);  // over a, but b holds the capture
  s.OnRButtonUp(-0.5f, 0.1f, 0);
  EXPECT_EQ(Take(), (Log{"b:OnLButtonUp 8", "b:OnRButtonUp 0"}));
  b.Disable();
  s.OnLButtonUp(0.1f, 0.1f, 0);  // the capture goes; a takes the release, the focus stays
  EXPECT_EQ(Take(), (Log{"a:OnLButtonUp 0"}));
  EXPECT_EQ(s.GetCaptureControl(), nullptr);
  EXPECT_EQ(UIManager::GetCaptureScreen(), nullptr);
  EXPECT_EQ(FocusName(), "b");
  // The middle release focuses like a press when no capture takes it.
  s.OnMButtonUp(0.1f, 0.1f, 0);
  EXPECT_EQ(Take(), (Log{"b:FocusLost", "a:FocusGained", "a:OnMButtonUp 0"}));
  // A disabled but see-through capture widget keeps the capture.
  s.SetCapture(&b);
  b.inputTransparent = true;
  s.OnMButtonUp(0.1f, 0.1f, 0);
  EXPECT_EQ(Take(), (Log{"b:OnMButtonUp 0"}));
}

TEST_F(Routing, OneHoverWidgetButEveryWidgetHearsTheMove) {
  s.OnMouseMove(0.25f, 0.45f, 0);
  // From the last drawn: d (missed), c (hit), b, a (under c, not the hover).
  EXPECT_EQ(Take(), (Log{"d:OnMouseMove", "c:MouseEnter", "c:OnMouseMove", "b:OnMouseMove", "a:OnMouseMove"}));
  b.Disable();  // disabled widgets hear nothing
  s.OnMouseMove(0.1f, 0.1f, 0);
  EXPECT_EQ(Take(), (Log{"d:OnMouseMove", "c:OnMouseMove", "c:MouseLeave", "a:MouseEnter", "a:OnMouseMove"}));
  s.OnMouseMove(1.5f, 1.5f, 0);
  EXPECT_EQ(Take(), (Log{"d:OnMouseMove", "c:OnMouseMove", "a:OnMouseMove", "a:MouseLeave"}));
  EXPECT_EQ(s.hoverControl, nullptr);
  s.OnMouseMove(0.1f, 0.1f, 0);
  Take();
  s.inputEnabled = false;
  s.OnMouseLeave();  // told by the manager whether input is on or not
  EXPECT_EQ(Take(), (Log{"a:MouseLeave"}));
}

TEST_F(Routing, TabAndArrowsWalkTheTabOrder) {
  // Tab indices: b 0, d 1, a 2, c 5; from no focus Tab takes the smallest.
  const struct {
    uint32_t mask;
    const char* focus;
  } walk[] = {{0, "b"}, {0, "d"}, {0, "a"}, {0, "c"}, {0, "b"}, {0x8, "c"}, {0x4, "a"}, {0x3, "c"}};
  for (const auto& w : walk) {
    s.OnKeyTab(w.mask);
    EXPECT_EQ(FocusName(), w.focus) << "mask " << w.mask;
  }
  // Arrows go to the focus widget; only without one do they move the focus.
  Take();
  s.OnKeyRight(0);
  s.ClearFocus();
  s.OnKeyRight(0);
  s.OnKeyDown(2);
  s.ClearFocus();
  s.OnKeyUp(0);
  s.OnKeyLeft(1);
  EXPECT_EQ(Take(), (Log{"c:OnKeyRight 0", "c:FocusLost", "b:FocusGained", "b:OnKeyDown 2", "b:FocusLost",
                         "c:FocusGained", "c:OnKeyLeft 1"}));
  Take();
  // A widget out of the tab order is never reached by tabbing but a press focuses it.
  s.SetTabIndex(&b, -1);
  s.ClearFocus();
  for (int i = 0; i < 4; ++i) {
    s.OnKeyTab(0);
    EXPECT_NE(FocusName(), "b");
  }
  s.OnLButtonDown(0.75f, 0.5f, 0);
  EXPECT_EQ(FocusName(), "b");
}

TEST_F(Routing, TabFromTheHoveredWidgetAndIndexSwaps) {
  s.OnMouseMove(0.1f, 0.1f, 0);  // a (tab 2) is hovered, nothing has the focus
  s.OnKeyTab(0);
  EXPECT_EQ(FocusName(), "c");  // the one after a
  EXPECT_EQ(s.hoverControl, nullptr);

  // Taking an index another widget has swaps the two.
  s.SetTabIndex(&b, 5);
  EXPECT_EQ(b.own.tabIndex, 5);
  EXPECT_EQ(c.own.tabIndex, 0);
  EXPECT_EQ(s.GetControlByTabIndex(0), &c);
  EXPECT_EQ(s.GetControlByTabIndex(-1), nullptr);
  EXPECT_EQ(s.FirstTabControl(), &c);
  EXPECT_EQ(s.LastTabControl(), &b);
  // Disabled widgets are no candidates; equal indexes go to the first in list order.
  c.Disable();
  d.own.tabIndex = 2;
  EXPECT_EQ(s.FirstTabControl(), &a);
  EXPECT_EQ(s.NextTabControl(2), &b);
  EXPECT_EQ(s.PrevTabControl(2), &b);  // nothing below 2 is enabled: wraps to the last
  s.ClearTabOrder();
  EXPECT_EQ(s.FirstTabControl(), nullptr);
  EXPECT_EQ(a.own.tabIndex, -1);
}

TEST_F(Routing, KeysReachTheFocusWidgetUntilItStopsTakingInput) {
  s.OnKeyEnter(0);  // no focus: dropped
  s.SetFocusControl(&a);
  Take();
  s.OnChar(u'q');
  s.OnMouseWheel(-120);
  s.OnKeyBackspace(1);
  s.OnKeyDelete(2);
  s.OnKeyHome(4);
  s.OnKeyEnd(8);
  s.OnKeyInsert(1);
  s.OnKeyEnter(4);
  s.OnKeyEnterUp();
  s.OnKeyEscape(0);
  s.OnKeyDown(0x10);
  s.OnCut();
  s.OnCopy();
  s.OnPaste();
  s.OnSelectAll();
  EXPECT_EQ(Take(), (Log{"a:OnChar 113", "a:OnMouseWheel 4294967176", "a:OnKeyBackspace 1", "a:OnKeyDelete 2",
                         "a:OnKeyHome 4", "a:OnKeyEnd 8", "a:OnKeyInsert 1", "a:OnKeyEnter 4", "a:OnKeyEnterUp",
                         "a:OnKeyEscape 0", "a:OnKeyDown 16", "a:OnCut", "a:OnCopy", "a:OnPaste",
                         "a:OnSelectAll"}));
  a.inputTransparent = true;
  s.OnChar(u'q');  // the focus is dropped without a word
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(s.GetFocusControl(), nullptr);
}

TEST_F(Routing, FocusOnADisabledWidgetLeavesNothingFocused) {
  s.SetFocusControl(&a);
  b.Disable();
  Take();
  s.SetFocusControl(&b);
  EXPECT_EQ(Take(), (Log{"a:FocusLost"}));
  EXPECT_EQ(s.GetFocusControl(), nullptr);
  EXPECT_FALSE(a.focused);
  EXPECT_FALSE(b.focused);
}

TEST_F(Routing, TooltipsFollowTheHoverWidget) {
  s.AddTooltipWindow();
  UITooltipWindow* tip = s.TooltipWindowFromNode(s.tooltipWindows.Head());
  tip->key = 7;
  s.ShowTooltip(7);  // nothing under the mouse
  EXPECT_EQ(s.activeTooltip, nullptr);
  a.tooltipKey = 7;
  a.tooltipLines.AddTail(Z_String(u"Left"));
  s.OnMouseMove(0.1f, 0.1f, 0);
  ASSERT_EQ(s.activeTooltip, tip);
  EXPECT_EQ(tip->ownerWidget, &a);
  EXPECT_EQ(tip->sourceLines.Count(), 1u);
  EXPECT_EQ(tip->GetState(), 1);
  EXPECT_FLOAT_EQ(tip->pointX, 0.1f);
  s.OnMouseMove(0.75f, 0.5f, 0);  // a's MouseLeave closes it; the next update lets it go
  EXPECT_EQ(tip->GetState(), 0);
  EXPECT_EQ(s.activeTooltip, tip);
  s.UpdateTooltip(10);
  EXPECT_EQ(s.activeTooltip, nullptr);
}

}  // namespace

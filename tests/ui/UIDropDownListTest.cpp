// Drop-down lists as sequences of input with the events each step sends:
// opening and staying open, choosing by press-drag-release, closing without
// a change, committing from the screen, keys, disabling, opening upward.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/TextListFixture.h"
#include "ui/UIDropDownList.h"

namespace {

using Events = std::vector<int32_t>;

// Each value stands for one call on the list, made by the switch in Run: three pointer calls,
// three key calls, and two made directly as a screen would.
enum Op { kDown, kUp, kMove, kEnter, kKeyUp, kKeyDown, kSelect, kDisable };

// One input and the state expected right after it. The events must match exactly and in order, so
// an empty list asserts that the step stays silent.
struct Step {
  Op op;
  float x, y;  // the index for kSelect in x
  bool open;
  int32_t committed;
  Events events;
};

class DropDowns : public TextListFixture {
 protected:
  // The box at (0.1, 0.1), 0.3 by 0.05 with its 0.05 button at the right
  // end; the list of A, B and C opens under it, rows at 0.15, 0.2 and 0.25.
  void Make(UIDropDownList& d) {
    Prepare(d, 0.3f, 0.05f);
    d.SetButtonWidth(0.05f);
    d.SetButtonHeight(0.05f);
    // A limit above the content: three rows of 0.05 need only 0.15, which is the height the hit
    // tests below rely on.
    d.SetListHeight(0.25f);
    d.SetBoxFontIndex(0);
    d.SetBoxTextHeight(17.0f / H);
    for (const char16_t* s : {u"A", u"B", u"C"}) d.AddItem(Z_String(s), 0);
  }
  // Checks open state, committed line and events after every step, not just at the end, so a
  // failure names the first step that went astray. Heard() hands over the events since its last
  // call, so each step sees only its own.
  void Run(UIDropDownList& d, const std::vector<Step>& steps, const char* name) {
    int n = 0;
    for (const Step& s : steps) {
      switch (s.op) {
        case kDown: d.OnLButtonDown(s.x, s.y, 0); break;
        case kUp: d.OnLButtonUp(s.x, s.y, 0); break;
        case kMove: d.OnMouseMove(s.x, s.y, 0); break;
        case kEnter: d.OnKeyEnter(0); break;
        case kKeyUp: d.OnKeyUp(0); break;
        case kKeyDown: d.OnKeyDown(0); break;
        case kSelect: d.SetSelection(int32_t(s.x)); break;
        case kDisable: d.Disable(); break;
      }
      EXPECT_EQ(d.IsOpen(), s.open) << name << " step " << n;
      EXPECT_EQ(d.committedSelection, s.committed) << name << " step " << n;
      EXPECT_EQ(Heard(), s.events) << name << " step " << n;
      ++n;
    }
  }
  // Points inside the box, which spans 0.1 to 0.4 by 0.1 to 0.15; kButtonX lies in the button,
  // from 0.35 to 0.4.
  static constexpr float kBoxX = 0.2f, kBoxY = 0.12f, kButtonX = 0.38f;
  // The middle of row i while the list opens downward: row 1 gives 0.15 + 0.05 + 0.025 = 0.225.
  static float Row(uint32_t i) { return 0.15f + 0.05f * float(i) + 0.025f; }
};

// In these sequences 28 comes with opening and 29 with closing, 18 with a newly highlighted line
// and 17 with the pointer leaving the lines; 30 follows 18 when SetSelection changes the choice of
// a closed list.
TEST_F(DropDowns, InputSequencesOpenChooseAndClose) {
  const float bx = kBoxX, by = kBoxY;
  // Moving only highlights; the committed line changes when the list closes. In the drag case it
  // stays -1 over rows 1 and 2 and becomes 2 on release. Disabling an open list commits the
  // highlighted line too, while releasing away from the lines keeps the old choice.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"open and stay, close without change",
       {{kDown, bx, by, true, -1, {28}},
        {kUp, bx, by, true, -1, {}},
        {kDown, bx, by, false, -1, {29}},
        {kUp, bx, by, false, -1, {}}}},
      {"press, drag onto a line, release",
       {{kDown, kButtonX, by, true, -1, {28}},
        {kMove, bx, Row(1), true, -1, {18}},
        {kMove, bx, Row(2), true, -1, {18}},
        {kUp, bx, Row(2), false, 2, {29}}}},
      {"the screen commits; a second click keeps the choice",
       {{kSelect, 1, 0, false, 1, {18, 30}},
        {kSelect, 1, 0, false, 1, {}},
        {kDown, bx, by, true, 1, {28}},
        {kUp, bx, by, true, 1, {}},
        {kDown, bx, by, false, 1, {29}},
        {kUp, bx, by, false, 1, {}}}},
      {"released away from list and box",
       {{kSelect, 1, 0, false, 1, {18, 30}},
        {kDown, bx, by, true, 1, {28}},
        {kMove, bx, Row(2), true, 1, {18}},
        {kMove, 0.8f, 0.8f, true, 1, {17}},
        {kUp, 0.8f, 0.8f, false, 1, {29}}}},
      {"choosing the committed line again",
       {{kSelect, 1, 0, false, 1, {18, 30}},
        {kDown, bx, by, true, 1, {28}},
        {kMove, bx, Row(1), true, 1, {}},
        {kUp, bx, Row(1), false, 1, {29}}}},
      {"a click on a line of a list left open",
       {{kDown, bx, by, true, -1, {28}},
        {kUp, bx, by, true, -1, {}},
        {kMove, bx, Row(0), true, -1, {18}},
        {kDown, bx, Row(0), true, -1, {}},
        {kUp, bx, Row(0), false, 0, {29}}}},
      {"keys: Up closed does nothing, Enter opens and commits",
       {{kKeyUp, 0, 0, false, -1, {}},
        {kSelect, 0, 0, false, 0, {18, 30}},
        {kKeyDown, 0, 0, false, 0, {}},
        {kEnter, 0, 0, true, 0, {28}},
        {kKeyDown, 0, 0, true, 0, {18}},
        {kEnter, 0, 0, false, 1, {29}}}},
      {"disabling closes",
       {{kDown, bx, by, true, -1, {28}},
        {kMove, bx, Row(2), true, -1, {18}},
        {kDisable, 0, 0, false, 2, {29}}}},
  };
  for (const Case& c : cases) {
    // A new list for each case, so no selection or open state carries over.
    UIDropDownList d;
    Make(d);
    // Drops whatever the setup sent, or it would count towards the first step.
    Heard();
    Run(d, c.steps, c.name);
  }
}

// lastRequested follows both routes to a choice: 2 from SetSelection, then 0 from the press, drag
// and release.
TEST_F(DropDowns, TheBoxShowsTheCommittedLineAndTheRequestIsKept) {
  UIDropDownList d;
  Make(d);
  d.SetSelection(2);
  EXPECT_EQ(std::u16string(d.boxText.text.GetWide()), u"C");
  EXPECT_EQ(d.lastRequested, 2);
  d.OnLButtonDown(kBoxX, kBoxY, 0);
  d.OnMouseMove(kBoxX, Row(0), 0);
  d.OnLButtonUp(kBoxX, Row(0), 0);
  EXPECT_EQ(d.lastRequested, 0);
  EXPECT_EQ(std::u16string(d.boxText.text.GetWide()), u"A");
  // The disabled colour goes to the box text.
  d.SetBoxDisabledTextColor(Z_Color(0xFF404040u));
  d.Disable();
  EXPECT_EQ(d.boxText.color.argb, 0xFF404040u);
}

TEST_F(DropDowns, TheListAreaTakesThePointerOnlyWhileOpen) {
  UIDropDownList d;
  Make(d);
  EXPECT_FALSE(d.HitTest(kBoxX, Row(1)));
  d.SetOpen(true);
  EXPECT_TRUE(d.HitTest(kBoxX, Row(1)));
  // Row 3 would be at 0.325, past the list's end at 0.15 + 0.15 = 0.3, though the limit of 0.25
  // would reach 0.4.
  EXPECT_FALSE(d.HitTest(kBoxX, Row(3)));  // the list is as tall as its three rows
  d.SetOpen(false);

  // Upward, with a height limit above the content: the list's bottom meets the box's top.
  d.SetOpensUpward(true);
  d.SetOpen(true);
  EXPECT_FLOAT_EQ(d.EffectiveHeight(), 0.15f);
  // Relative to the box's top at 0.1, so the list runs from -0.05 to 0.1 and its last row, 0.05 to
  // 0.1, holds the point tested next.
  EXPECT_FLOAT_EQ(d.topOffset, -0.15f);
  EXPECT_TRUE(d.HitTest(kBoxX, 0.06f));
  d.OnMouseMove(kBoxX, 0.025f, 0);  // the middle row, from 0 to 0.05
  d.OnLButtonUp(kBoxX, 0.025f, 0);
  EXPECT_EQ(d.committedSelection, 1);
}

TEST_F(DropDowns, CopiesKeepTheirOwnUses) {
  const KitScreenCaches::Uses before = KitScreenCaches::Count();
  {
    UIDropDownList d;
    Make(d);
    d.SetPartAnimation(UIDropDownList::kBox, 0);
    d.SetSelection(1);
    const KitScreenCaches::Uses held = KitScreenCaches::Count();
    {
      UIDropDownList copy(d);
      // The scroll bar points back at its widget, so a plain member copy would leave it tied to
      // the source list.
      EXPECT_EQ(copy.verticalBar.ownerWidget, &copy);
      EXPECT_EQ(std::u16string(copy.boxText.text.GetWide()), u"B");
      EXPECT_EQ(KitScreenCaches::Count().font, held.font + 2);
      EXPECT_EQ(KitScreenCaches::Count().panel, held.panel + 1);
      copy.SetOpen(true);
      copy.Draw();
      UIManager::FlushQuadBatch(false);
    }
    // The copy has gone out of scope here: it must return exactly what it took and leave the
    // source's uses alone.
    EXPECT_EQ(KitScreenCaches::Count(), held);
  }
  EXPECT_EQ(KitScreenCaches::Count(), before);
}

}  // namespace

#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

class UITextList;
class UIWidget;

// The mission log (screen kind 50): three views of the battle's story so
// far, the objectives tree with the selected objective's details, the hints
// and the dialogue. Opened from the HUD it pauses the battle's sounds and
// pushes the menus' input context; opened from the in-game menu it returns
// there.
class MissionLogScreen : public UIScreen {
 public:
  static constexpr int32_t kSidePicture = 1883, kObjectivesTab = 1884, kHintsTab = 1885, kDialogueTab = 1886,
                           kClose = 1887, kTitle = 1890, kDetails = 1891, kDialogueList = 1892, kHintsList = 1893,
                           kObjectivesList = 1894;
  static constexpr int32_t kTitleTexts[3] = {687, 688, 689};
  // Deeper objectives get no row.
  static constexpr int32_t kMaxTreeDepth = 32;
  static constexpr char16_t kDoneMark = 0x2611, kFailedMark = 0x24D8, kOpenMark = 0x2610, kBullet = 0x2022;
  enum View : int32_t { kObjectivesView = 0, kHintsView = 1, kDialogueView = 2 };

  // The objective records the tree is built from, which the shell installs
  // (the HUD's tree): records are opaque; a missing service is an empty tree.
  struct ObjectiveAccess {
    const void* (*root)() = nullptr;
    const void* (*highlighted)() = nullptr;
    uint32_t (*childCount)(const void* record) = nullptr;
    const void* (*child)(const void* record, uint32_t index) = nullptr;
    void (*fields)(const void* record, int32_t& textId, int32_t& detailsId, bool& done, bool& failed) = nullptr;
    // An interface text (empty for -1 or a missing text).
    Z_String (*text)(int32_t textId) = nullptr;
  };
  static ObjectiveAccess objectives;

  bool CreateFromDefinition(uint32_t handle) override;
  void Update(uint32_t now) override;
  void OnShow() override;
  void OnHide() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // The four lists the battle fills: objective titles and texts (the
  // scripts), dialogue lines ("speaker: line") and hint texts (the HUD). The
  // saved game stores them; the interface's reset empties them.
  static void AddObjectivesText(const Z_String& title, const Z_String& text);
  static void AddDialogueText(const Z_String& speaker, const Z_String& line);
  static void AddHintText(const Z_String& text);
  static void ClearLists();
  static std::vector<Z_String> objectiveTitles, objectiveTexts, dialogueLines, hintTexts;

  // Set by the in-game menu before it switches here.
  static uint8_t openedFromMenu;

  // The tree's rows into the list, as the view shows them; the row count.
  static int32_t BuildObjectiveRows(UITextList& list);
  void SetView(View view) { view_ = view; }
  View CurrentView() const { return view_; }
  int32_t SelectedRow() const { return selectedRow_; }
  void Close();

 private:
  UITextList* List(int32_t id) const;
  void ShowDetails(const void* record);

  View view_ = kObjectivesView;
  int32_t selectedRow_ = 0;
  int32_t rowCount_ = 0;
};

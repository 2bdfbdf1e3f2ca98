#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "ui/ControlGroup.h"
#include "ui/HitRegion.h"

class ScreenDefinition;
class UIButton;
class UICheckBox;
class UIChoiceList;
class UIDropDownList;
class UIEditBox;
class UIEffect;
class UIImage;
class UILabel;
class UIListBox;
class UIModelView;
class UIProgressBar;
class UISlider;
class UITextList;
class UITooltipWindow;
class UIWidget;
class Z_String;
class Z_TextTable;
struct TimedEntry;

// The base of every interface screen: front-end screens, in-game panels,
// message boxes and overlays. A screen is built from a screen definition:
// one widget per descriptor, held by value in one list per widget class, and
// a list of pointers to all of them sorted by layer (larger first), which
// drawing walks from the head and hit testing from the tail. Its timeline
// runs from 0 to 1 over a length in milliseconds, animating the widgets and
// running the definition's timed entries as it passes them.
//
// Derived screens override the virtual operations they need; their Create
// calls the base Create(index) first and then looks widgets up by id.
class UIScreen {
 public:
  using ControlNode = Z_List<UIWidget>::Node;
  using TooltipNode = Z_ValueList<UITooltipWindow>::Node;

  UIScreen();
  // Destroys the lists; gives neither the definition nor the text table back
  // (owners call Release first). A screen still on the interface's stack
  // leaves it without being told.
  virtual ~UIScreen();
  UIScreen(const UIScreen&) = delete;
  UIScreen& operator=(const UIScreen&) = delete;

  // Life cycle and building.
  // Gives every widget's and tooltip window's resources, the text table and
  // the definition back, then empties every list and resets the state; the
  // definition index, input enabled, overlay and created stay.
  virtual void Clear();
  // Takes over one use of the handle; none leaves the screen cleared and
  // answers false.
  virtual bool CreateFromDefinition(uint32_t handle);
  virtual bool CreateFromDefinitionCopy(const ScreenDefinition& definition);
  // The cached definition of an index (remembered for EnsureCreated).
  virtual bool Create(int32_t index);
  virtual bool CreateFromFile(const Z_String& path);
  virtual bool CreateEmpty();
  virtual void RewindTimeline();
  virtual void BuildControls();
  // Gives the definition, the text table and the widgets' resources back;
  // the lists stay, but the screen is neither updated, animated nor drawn
  // until it is built again.
  virtual void Release();
  virtual ScreenDefinition* GetDefinition() const;
  virtual uint32_t GetDefinitionHandle() const;
  virtual void SetDefinitionIndex(int32_t index);
  virtual bool EnsureCreated();
  virtual bool IsCreated() const;

  // State, timeline and lookup.
  virtual void EnableInput();
  virtual void DisableInput();
  // Widget events reach OnControlEvent only while this is true.
  virtual bool IsInputEnabled() const;
  virtual bool IsInputBlocked() const;
  virtual bool IsInteractive() const;
  virtual bool IsOverlay() const;
  virtual void PlayTimeline();
  // Advances the timeline (running the timed entries it passes), then every
  // widget's per-frame step. now is in milliseconds.
  virtual void Update(uint32_t now);
  virtual void ApplyTimelinePosition();
  virtual void StopTimeline();
  virtual bool IsTimelinePlaying() const;
  virtual void SkipToNextTimedEntry();
  virtual void Hide();
  virtual void Show();
  virtual bool IsHidden() const;
  virtual UIWidget* GetControlById(int32_t id);
  virtual UIWidget* ControlFromNode(ControlNode* node);
  virtual UIWidget* GetControlByKey(int32_t key);
  virtual void ShowAllControls();
  virtual void ShowLayer(uint32_t layer);
  virtual void HideAllControls();
  virtual void HideLayer(uint32_t layer);
  virtual void EnableAllControls();
  virtual void EnableLayer(uint32_t layer);
  virtual void DisableAllControls();
  virtual void DisableLayer(uint32_t layer);
  virtual void SetTabIndex(UIWidget* widget, int32_t tabIndex);
  virtual void SetTabIndexOfNode(ControlNode* node, int32_t tabIndex);
  virtual UIWidget* GetControlByTabIndex(int32_t tabIndex);
  // By layer, larger values first (unsigned); equal layers keep no defined order.
  virtual void SortControls();
  virtual void AttachModelViewMembers();
  virtual void DrawModelViewMembers();
  virtual void Draw(bool includeHidden);
  virtual void DrawLayer(uint32_t layer, bool includeHidden);
  virtual void OnScreenResize();
  virtual void SetTextTable(Z_TextTable* table);
  virtual Z_TextTable* GetTextTable() const;
  virtual uint32_t CountTabStops();
  virtual UIWidget* FirstTabControl();
  virtual UIWidget* LastTabControl();
  // The widget after (before) a tab index, wrapping around; -1 starts
  // from the first (last).
  virtual UIWidget* NextTabControl(int32_t tabIndex);
  virtual UIWidget* PrevTabControl(int32_t tabIndex);
  virtual void ClearTabOrder();
  virtual void DrawTooltip();
  virtual void UpdateTooltip(uint32_t now);
  virtual void ShowTooltip(int32_t key);
  virtual void HideTooltip();
  virtual UITooltipWindow* FindTooltipWindow(int32_t key);
  virtual UITooltipWindow* TooltipWindowFromNode(TooltipNode* node);
  virtual uint32_t TooltipWindowCount() const;
  virtual void SetTooltipsEnabled(bool on);
  virtual bool AreTooltipsEnabled() const;
  // The old focus is told FocusLost; a disabled widget is not focused, and
  // the focus becomes none.
  virtual void SetFocusControl(UIWidget* widget);
  virtual void ClearFocus();
  virtual UIWidget* GetFocusControl() const;
  // The widget takes the mouse buttons, and this screen every mouse and key
  // event of the interface, until ReleaseCapture.
  virtual void SetCapture(UIWidget* widget);
  virtual void ReleaseCapture();
  virtual UIWidget* GetCaptureControl() const;
  virtual void SetTimelineLength(uint32_t milliseconds);
  virtual uint32_t GetTimelineLength() const;
  // Clamped to 0..1 (NaN is 0) and stored as the position and the previous
  // position; exactly 1 stops the timeline.
  virtual void SetTimelinePosition(float position);
  virtual float GetTimelinePosition() const;
  virtual void EnableHitRegion(uint32_t key);
  virtual void DisableHitRegion(uint32_t key);
  // Without hit regions every point; else a point inside (edges included) an enabled region.
  virtual bool ContainsPoint(float x, float y);
  virtual ControlGroup* FindControlGroup(int32_t key);
  virtual void RunTimedEntry(const TimedEntry& entry);
  // Gives value to the other members of each exclusive group that holds widget.
  virtual void SetGroupValue(UIWidget* widget, float value);

  // Notifications.
  virtual void OnShow();
  virtual void OnHide();
  virtual void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg);

  // Input, with the mouse position in fractions of the screen. Presses go
  // to the widget under the mouse (the last drawn first) and move the focus
  // to it; releases go to the capture widget, else to the widget under the
  // mouse; keys go to the focus widget, Tab to the tab order.
  virtual void OnLButtonDown(float x, float y, uint32_t modifiers);
  virtual void OnLButtonUp(float x, float y, uint32_t modifiers);
  virtual void OnLDoubleClick(float x, float y, uint32_t modifiers);
  virtual void OnRButtonDown(float x, float y, uint32_t modifiers);
  virtual void OnRButtonUp(float x, float y, uint32_t modifiers);
  virtual void OnRDoubleClick(float x, float y, uint32_t modifiers);
  virtual void OnMButtonDown(float x, float y, uint32_t modifiers);
  virtual void OnMButtonUp(float x, float y, uint32_t modifiers);
  virtual void OnMDoubleClick(float x, float y, uint32_t modifiers);
  virtual void OnMouseMove(float x, float y, uint32_t modifiers);
  virtual void OnMouseWheel(int32_t delta);
  virtual void OnChar(uint32_t character);
  virtual void OnKeyBackspace(uint32_t modifiers);
  virtual void OnKeyDelete(uint32_t modifiers);
  virtual void OnKeyHome(uint32_t modifiers);
  virtual void OnKeyEnd(uint32_t modifiers);
  virtual void OnKeyInsert(uint32_t modifiers);
  virtual void OnKeyEnter(uint32_t modifiers);
  virtual void OnKeyEnterUp();
  virtual void OnKeyEscape(uint32_t modifiers);
  virtual void OnKeyTab(uint32_t modifiers);
  virtual void OnKeyLeft(uint32_t modifiers);
  virtual void OnKeyRight(uint32_t modifiers);
  virtual void OnKeyUp(uint32_t modifiers);
  virtual void OnKeyDown(uint32_t modifiers);
  virtual void OnCut();
  virtual void OnCopy();
  virtual void OnPaste();
  virtual void OnSelectAll();
  virtual void OnSkip();
  virtual void OnMouseLeave();

  // Widget factories, one per typed list: a default widget owned by this
  // screen, its pointer in the sorted controls list; the answer is that node.
  virtual ControlNode* AddImage();
  virtual ControlNode* AddButton();
  virtual ControlNode* AddCheckBox();
  virtual ControlNode* AddChoiceList();
  virtual ControlNode* AddLabel();
  virtual ControlNode* AddEditBox();
  virtual ControlNode* AddTextList();
  virtual ControlNode* AddListBox();
  virtual ControlNode* AddDropDownList();
  virtual ControlNode* AddProgressBar();
  virtual ControlNode* AddSlider();
  virtual ControlNode* AddModelView();
  virtual ControlNode* AddEffect();
  virtual TooltipNode* AddTooltipWindow();
  // Unlinks the widget, gives its resources back and takes it off the typed
  // list; focus, capture, hover and model-view members forget it silently.
  virtual void RemoveControlNode(ControlNode* node);
  virtual void RemoveControl(UIWidget* widget);
  virtual void RemoveTooltipWindowNode(TooltipNode* node);
  virtual void ApplyTextTable();
  virtual void FocusNextControl();
  virtual void FocusPrevControl();
  // The 2D pass (after the 3D pass): visible widgets, or all with the All
  // forms; widgets drawn by a model view are skipped by both.
  virtual void DrawControls();
  virtual void DrawAllControls();
  virtual void DrawLayerControls(uint32_t layer);
  virtual void DrawAllLayerControls(uint32_t layer);
  // The scene widgets into the interface's render context, then its flush.
  virtual void Draw3DControls();
  virtual void DrawAll3DControls();
  virtual void Draw3DLayerControls(uint32_t layer);
  virtual void DrawAll3DLayerControls(uint32_t layer);

  // Typed removes: the first value of the list that is the widget.
  virtual void RemoveImage(UIWidget* widget);
  virtual void RemoveButton(UIWidget* widget);
  virtual void RemoveCheckBox(UIWidget* widget);
  virtual void RemoveChoiceList(UIWidget* widget);
  virtual void RemoveLabel(UIWidget* widget);
  virtual void RemoveEditBox(UIWidget* widget);
  virtual void RemoveTextList(UIWidget* widget);
  virtual void RemoveListBox(UIWidget* widget);
  virtual void RemoveDropDownList(UIWidget* widget);
  virtual void RemoveProgressBar(UIWidget* widget);
  virtual void RemoveSlider(UIWidget* widget);
  virtual void RemoveModelView(UIWidget* widget);
  virtual void RemoveEffect(UIWidget* widget);

  uint32_t definitionHandle = 0;
  Z_TextTable* textTable = nullptr;
  UIWidget* focusControl = nullptr;
  UIWidget* captureControl = nullptr;
  UIWidget* hoverControl = nullptr;
  UITooltipWindow* activeTooltip = nullptr;
  int32_t definitionIndex = -1;
  uint32_t timelineLength = 0;
  uint32_t lastUpdateTime = 0;
  float timelinePosition = 0.0f;
  float previousPosition = 0.0f;
  bool inputBlocked = false;
  bool interactive = true;
  bool unskippable = false;
  bool playing = false;
  bool hidden = false;
  bool tooltipsEnabled = true;
  bool inputEnabled = true;
  bool overlay = false;
  bool created = false;
  Z_List<UIWidget> controls;
  Z_ValueList<UIImage> images;
  Z_ValueList<UIButton> buttons;
  Z_ValueList<UICheckBox> checkBoxes;
  Z_ValueList<UIChoiceList> choiceLists;
  Z_ValueList<UILabel> labels;
  Z_ValueList<UIEditBox> editBoxes;
  Z_ValueList<UITextList> textLists;
  Z_ValueList<UIListBox> listBoxes;
  Z_ValueList<UIDropDownList> dropDownLists;
  Z_ValueList<UIProgressBar> progressBars;
  Z_ValueList<UISlider> sliders;
  Z_ValueList<UIModelView> modelViews;
  Z_ValueList<UIEffect> effects;
  Z_ValueList<UITooltipWindow> tooltipWindows;
  Z_ValueList<ControlGroup> controlGroups;
  Z_ValueList<HitRegion> hitRegions;

 private:
  // Which widgets the 2D and 3D passes draw.
  struct DrawFilter {
    bool includeHidden;
    bool onlyLayer;
    uint32_t layer;
  };
  void DrawPass2D(const DrawFilter& filter);
  using MouseOp = void (UIWidget::*)(float, float, uint32_t);
  bool AcceptsInput() const;
  // The last-drawn widget that can take a routed event and holds the point.
  UIWidget* WidgetAt(float x, float y);
  void RoutePress(float x, float y, uint32_t modifiers, MouseOp op);
  // True when the capture widget took the release.
  bool RouteReleaseToCapture(float x, float y, uint32_t modifiers, MouseOp op);
  // The focus widget when it can still take a key (else the focus is dropped).
  UIWidget* KeyWidget();
  int32_t TabIndexOf(const UIWidget* widget) const;
  UIWidget* TabControlBeyond(int32_t tabIndex, bool next, bool bounded);
  void DrawPass3D(const DrawFilter& filter);
  template <typename T>
  ControlNode* AddTyped(Z_ValueList<T>& list);
  template <typename T>
  void RemoveTyped(Z_ValueList<T>& list, UIWidget* widget);
  // Every widget's and tooltip window's resources, and the text table this screen took.
  void ReleaseHeld();
  TimedEntry* FirstEntryAfter(float position);

  // The table the last build took a use of (given back by Release and the next build).
  Z_TextTable* acquiredTable_ = nullptr;
  // The timed entries run during the current Update.
  std::vector<const TimedEntry*> ranThisUpdate_;
};

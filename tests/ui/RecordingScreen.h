/*
 * Each override first appends its entry to the log, so entries stand in the order the calls
 * arrived, even when the base handler or a hook sets off further calls. Most overrides then
 * forward to UIScreen, and a hook, where there is one, runs last. The macros stamp out the mouse,
 * key and plain handlers in that same shape. Screens and widgets given the same vector leave one
 * common sequence that a test can compare whole.
 */
#pragma once
// A screen that writes every call the interface makes on it into a shared
// log as "name:Operation" (with the argument, and the focus widget's id for
// keys), then does what the base screen does. Hooks let a test act from
// inside a call (push or pop screens while the stack is walked).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ui/UIScreen.h"
#include "ui/UIWidget.h"

class RecordingScreen : public UIScreen {
 public:
  // The name is taken over but the log is kept by reference, so the vector must outlive the
  // screen.
  RecordingScreen(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

  std::function<void()> onUpdate, onShow, onHide, onControlEvent;
  bool overlayFlag = false;

  bool IsOverlay() const override { return overlayFlag; }
  // Only the log and the hook act here; UIScreen::OnShow is not called, and OnHide does the same.
  void OnShow() override { Note("OnShow"), Run(onShow); }
  void OnHide() override { Note("OnHide"), Run(onHide); }
  // The hook comes after the base update, so a screen it pushes or pops changes nothing until this
  // screen's own update is done.
  void Update(uint32_t now) override {
    Note("Update", now);
    UIScreen::Update(now);
    Run(onUpdate);
  }
  void Draw(bool includeHidden) override {
    Note("Draw");
    UIScreen::Draw(includeHidden);
  }
  // The log keeps the kind alone, without the sending widget or the last argument, and the base
  // handler is not called.
  void OnControlEvent(int32_t kind, UIWidget*, int32_t) override {
    Note("OnControlEvent", uint32_t(kind));
    Run(onControlEvent);
  }
  void OnScreenResize() override {
    Note("OnScreenResize");
    UIScreen::OnScreenResize();
  }
  void OnMouseLeave() override {
    Note("OnMouseLeave");
    UIScreen::OnMouseLeave();
  }

// #Op turns the handler's name into the log text. The position stays out of the entry and goes to
// lastX and lastY, which hold just the latest mouse call's.
#define VORNS_RECORD_MOUSE(Op)                       \
  void Op(float x, float y, uint32_t m) override {   \
    Note(#Op, m);                                    \
    lastX = x, lastY = y;                            \
    UIScreen::Op(x, y, m);                           \
  }
  VORNS_RECORD_MOUSE(OnLButtonDown)
  VORNS_RECORD_MOUSE(OnLButtonUp)
  VORNS_RECORD_MOUSE(OnLDoubleClick)
  VORNS_RECORD_MOUSE(OnRButtonDown)
  VORNS_RECORD_MOUSE(OnRButtonUp)
  VORNS_RECORD_MOUSE(OnRDoubleClick)
  VORNS_RECORD_MOUSE(OnMButtonDown)
  VORNS_RECORD_MOUSE(OnMButtonUp)
  VORNS_RECORD_MOUSE(OnMDoubleClick)
  VORNS_RECORD_MOUSE(OnMouseMove)
#undef VORNS_RECORD_MOUSE

#define VORNS_RECORD_KEY(Op, Type)  \
  void Op(Type a) override {        \
    Key(#Op, uint32_t(a));          \
    UIScreen::Op(a);                \
  }
  VORNS_RECORD_KEY(OnMouseWheel, int32_t)
  VORNS_RECORD_KEY(OnChar, uint32_t)
  VORNS_RECORD_KEY(OnKeyBackspace, uint32_t)
  VORNS_RECORD_KEY(OnKeyDelete, uint32_t)
  VORNS_RECORD_KEY(OnKeyHome, uint32_t)
  VORNS_RECORD_KEY(OnKeyEnd, uint32_t)
  VORNS_RECORD_KEY(OnKeyInsert, uint32_t)
  VORNS_RECORD_KEY(OnKeyEnter, uint32_t)
  VORNS_RECORD_KEY(OnKeyEscape, uint32_t)
  VORNS_RECORD_KEY(OnKeyTab, uint32_t)
  VORNS_RECORD_KEY(OnKeyLeft, uint32_t)
  VORNS_RECORD_KEY(OnKeyRight, uint32_t)
  VORNS_RECORD_KEY(OnKeyUp, uint32_t)
  VORNS_RECORD_KEY(OnKeyDown, uint32_t)
#undef VORNS_RECORD_KEY

#define VORNS_RECORD_PLAIN(Op) \
  void Op() override {         \
    Key(#Op);                  \
    UIScreen::Op();            \
  }
  VORNS_RECORD_PLAIN(OnKeyEnterUp)
  VORNS_RECORD_PLAIN(OnCut)
  VORNS_RECORD_PLAIN(OnCopy)
  VORNS_RECORD_PLAIN(OnPaste)
  VORNS_RECORD_PLAIN(OnSelectAll)
#undef VORNS_RECORD_PLAIN

  float lastX = 0.0f, lastY = 0.0f;

 private:
  // Calling an empty std::function throws, so hooks a test leaves unset are skipped.
  static void Run(const std::function<void()>& f) {
    if (f) f();
  }
  void Note(const char* op) { log_.push_back(name_ + ":" + op); }
  void Note(const char* op, uint32_t arg) { log_.push_back(name_ + ":" + op + " " + std::to_string(arg)); }
  // Keys also name the widget that has the focus when they arrive (-1: none).
  void Key(const char* op) { log_.push_back(name_ + ":" + op + " @" + FocusId()); }
  // The focus is read before the base handler runs, so a key that moves it is logged with the old
  // widget: "A:OnKeyTab 0 @12" if 12 had it. Signed arguments arrive converted to unsigned, so a
  // wheel value of -1 reads 4294967295.
  void Key(const char* op, uint32_t arg) {
    log_.push_back(name_ + ":" + op + " " + std::to_string(arg) + " @" + FocusId());
  }
  std::string FocusId() const { return std::to_string(GetFocusControl() ? GetFocusControl()->id : -1); }

  std::string name_;
  std::vector<std::string>& log_;
};

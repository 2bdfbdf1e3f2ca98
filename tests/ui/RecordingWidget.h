#pragma once
// A widget that writes the routed calls it gets into a shared log as
// "name:Operation" and keeps its own descriptor (for its tab index). Place
// links it into a screen's controls list after the widgets already there:
// drawn last, so hit first.
#include <string>
#include <vector>

#include "ui/UIScreen.h"
#include "ui/UIWidget.h"
#include "ui/UIImageDescriptor.h"

class RecordingWidget : public UIWidget {
 public:
  RecordingWidget(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

  // A press also raises an event (kind 0) through Notify.
  bool notifyOnPress = false;
  UIImageDescriptor own;  // any concrete descriptor serves

  void FocusGained() override { Note("FocusGained"), UIWidget::FocusGained(); }
  void FocusLost() override { Note("FocusLost"), UIWidget::FocusLost(); }
  void MouseEnter() override { Note("MouseEnter"), UIWidget::MouseEnter(); }
  void MouseLeave() override { Note("MouseLeave"), UIWidget::MouseLeave(); }

#define VORNS_RECORD_MOUSE(Op)                     \
  void Op(float, float, uint32_t m) override {     \
    Note(#Op, m);                                  \
    if (notifyOnPress) Notify(0, 0);               \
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
#undef VORNS_RECORD_MOUSE
  void OnMouseMove(float, float, uint32_t) override { Note("OnMouseMove"); }

#define VORNS_RECORD_KEY(Op, Type) \
  void Op(Type a) override { Note(#Op, uint32_t(a)); }
  VORNS_RECORD_KEY(OnMouseWheel, int32_t)
  VORNS_RECORD_KEY(OnChar, uint32_t)
  VORNS_RECORD_KEY(OnKeyBackspace, uint32_t)
  VORNS_RECORD_KEY(OnKeyDelete, uint32_t)
  VORNS_RECORD_KEY(OnKeyHome, uint32_t)
  VORNS_RECORD_KEY(OnKeyEnd, uint32_t)
  VORNS_RECORD_KEY(OnKeyInsert, uint32_t)
  VORNS_RECORD_KEY(OnKeyEnter, uint32_t)
  VORNS_RECORD_KEY(OnKeyEscape, uint32_t)
  VORNS_RECORD_KEY(OnKeyLeft, uint32_t)
  VORNS_RECORD_KEY(OnKeyRight, uint32_t)
  VORNS_RECORD_KEY(OnKeyUp, uint32_t)
  VORNS_RECORD_KEY(OnKeyDown, uint32_t)
#undef VORNS_RECORD_KEY
  void OnKeyEnterUp() override { Note("OnKeyEnterUp"); }
  void OnCut() override { Note("OnCut"); }
  void OnCopy() override { Note("OnCopy"); }
  void OnPaste() override { Note("OnPaste"); }
  void OnSelectAll() override { Note("OnSelectAll"); }

 private:
  void Note(const char* op) { log_.push_back(name_ + ":" + op); }
  void Note(const char* op, uint32_t arg) { log_.push_back(name_ + ":" + op + " " + std::to_string(arg)); }

  std::string name_;
  std::vector<std::string>& log_;
};

// Places w on s over {x, y, x + width, y + height} with a tab index (-1: not
// in the tab order).
inline void Place(UIScreen& s, RecordingWidget& w, float x, float y, float width, float height, int32_t tabIndex) {
  w.own.tabIndex = tabIndex;
  w.Attach(&w.own);
  w.SetOwner(&s);
  w.SetPosition(x, y);
  w.SetSize(width, height);
  s.controls.Add(&w);
}

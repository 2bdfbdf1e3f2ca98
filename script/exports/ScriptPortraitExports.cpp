// The exports a mission script stages a conversation with: the two dialogue
// portraits of the cinematic window (shown or hidden, the speaker's name
// plate and face, the frame's colour, the background's and the face's alpha
// and their fades) and the matte walls around the field. All of it is
// presentation except a fade's optional wait, which runs on the game's clock
// so that every machine and a replay resume the script on the same tick,
// whether or not an interface exists there.
#include <string>

#include "audio/DialogueSpeech.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "hud/CinematicWindow.h"
#include "hud/InGameInterface.h"
#include "hud/MatteBoxList.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptPresentationExports.h"

namespace {

constexpr uint32_t kNoFace = 0xFFFFFFFFu;

using PortraitSide = CinematicWindow::Side;

// The window the portraits live in; none before the battle's windows exist
// (a headless run): the exports then check, report and wait all the same.
CinematicWindow* PortraitWindow() {
  return dynamic_cast<CinematicWindow*>(InGameInterface::GetWindow(InGameInterface::kCinematic));
}

void PortraitEnable(const char* name, uint32_t handle, PortraitSide side, bool on) {
  if (!ScriptArgs(name).Caller(handle)) return;
  if (CinematicWindow* w = PortraitWindow()) w->EnablePortrait(side, on);
}

// A bank -1 leaves the name plate empty; any other must be a bank.
void PortraitActor(const char* name, uint32_t handle, PortraitSide side, int32_t bank, uint32_t unit) {
  ScriptArgs args(name);
  if (!args.Caller(handle)) return;
  if (bank != -1 && !args.InRange(bank, DialogueSpeech::kActors, "bank")) return;
  CinematicWindow* w = PortraitWindow();
  if (!w) return;
  w->SetActorName(side, script_exports::PortraitName(bank));
  // The view keeps the handle only and drops a unit that is not (or no
  // longer) there, so a fallen speaker simply shows no face.
  w->SetActor(side, unit == kNoFace ? -1 : static_cast<int32_t>(unit));
}

void PortraitColour(const char* name, uint32_t handle, PortraitSide side, uint32_t colour) {
  if (!ScriptArgs(name).Caller(handle)) return;
  if (CinematicWindow* w = PortraitWindow()) w->SetBackgroundColor(side, Z_Color(colour));
}

void PortraitAlpha(const char* name, uint32_t handle, PortraitSide side, float alpha, bool face) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !args.Finite(alpha, "alpha")) return;
  CinematicWindow* w = PortraitWindow();
  if (!w) return;
  if (face) w->SetUnitAlpha(side, alpha);
  else w->SetBackgroundAlpha(side, alpha);
}

void PortraitFade(const char* name, uint32_t handle, PortraitSide side, uint32_t ms, float alpha, bool wait,
                  uint32_t waitMs, bool face) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !args.Finite(alpha, "alpha")) return;
  if (CinematicWindow* w = PortraitWindow()) {
    if (face) w->FadeUnit(side, ms, alpha);
    else w->FadeBackground(side, ms, alpha);
  }
  if (wait) script_exports::WaitGameTime(handle, static_cast<float>(waitMs) * 0.001f);
}

}  // namespace

namespace script_exports {

std::u16string PortraitName(int32_t bank) {
  const SoundBankRecord* r = bank >= 0 ? GetSoundBankRecord(bank) : nullptr;
  if (!r || !r->present || r->field7.Int() <= 0) return {};
  Z_String name;
  if (Z_TextTable* ui = Z_TextTable::Acquire(DialogueSpeech::kInterfaceTextTable)) {
    Z_TextTable::GetText(ui, static_cast<uint32_t>(r->field7.Int()), name);
    Z_TextTable::Release(ui);
  }
  return std::u16string(name.GetWide(), static_cast<size_t>(name.GetLength()));
}

// ---- portraits ----

void DialogueEnableRightPortrait(uint32_t handle, bool on) {
  PortraitEnable("DialogueEnableRightPortrait", handle, CinematicWindow::kRight, on);
}

void DialogueEnableLeftPortrait(uint32_t handle, bool on) {
  PortraitEnable("DialogueEnableLeftPortrait", handle, CinematicWindow::kLeft, on);
}

void DialogueSetRightPortraitActor(uint32_t handle, int32_t bank, uint32_t unit) {
  PortraitActor("DialogueSetRightPortraitActor", handle, CinematicWindow::kRight, bank, unit);
}

void DialogueSetLeftPortraitActor(uint32_t handle, int32_t bank, uint32_t unit) {
  PortraitActor("DialogueSetLeftPortraitActor", handle, CinematicWindow::kLeft, bank, unit);
}

void DialogueSetRightPortraitColor(uint32_t handle, uint32_t colour) {
  PortraitColour("DialogueSetRightPortraitColor", handle, CinematicWindow::kRight, colour);
}

void DialogueSetLeftPortraitColor(uint32_t handle, uint32_t colour) {
  PortraitColour("DialogueSetLeftPortraitColor", handle, CinematicWindow::kLeft, colour);
}

void DialogueSetRightPortraitBackgroundAlpha(uint32_t handle, float alpha) {
  PortraitAlpha("DialogueSetRightPortraitBackgroundAlpha", handle, CinematicWindow::kRight, alpha, false);
}

void DialogueSetLeftPortraitBackgroundAlpha(uint32_t handle, float alpha) {
  PortraitAlpha("DialogueSetLeftPortraitBackgroundAlpha", handle, CinematicWindow::kLeft, alpha, false);
}

void DialogueSetRightPortraitUnitAlpha(uint32_t handle, float alpha) {
  PortraitAlpha("DialogueSetRightPortraitUnitAlpha", handle, CinematicWindow::kRight, alpha, true);
}

void DialogueSetLeftPortraitUnitAlpha(uint32_t handle, float alpha) {
  PortraitAlpha("DialogueSetLeftPortraitUnitAlpha", handle, CinematicWindow::kLeft, alpha, true);
}

void DialogueFadeRightPortraitBackgroundToAlpha(uint32_t handle, uint32_t ms, float alpha, bool wait,
                                                uint32_t waitMs) {
  PortraitFade("DialogueFadeRightPortraitBackgroundToAlpha", handle, CinematicWindow::kRight, ms, alpha, wait, waitMs,
               false);
}

void DialogueFadeLeftPortraitBackgroundToAlpha(uint32_t handle, uint32_t ms, float alpha, bool wait,
                                               uint32_t waitMs) {
  PortraitFade("DialogueFadeLeftPortraitBackgroundToAlpha", handle, CinematicWindow::kLeft, ms, alpha, wait, waitMs,
               false);
}

void DialogueFadeRightPortraitUnitToAlpha(uint32_t handle, uint32_t ms, float alpha, bool wait, uint32_t waitMs) {
  PortraitFade("DialogueFadeRightPortraitUnitToAlpha", handle, CinematicWindow::kRight, ms, alpha, wait, waitMs, true);
}

void DialogueFadeLeftPortraitUnitToAlpha(uint32_t handle, uint32_t ms, float alpha, bool wait, uint32_t waitMs) {
  PortraitFade("DialogueFadeLeftPortraitUnitToAlpha", handle, CinematicWindow::kLeft, ms, alpha, wait, waitMs, true);
}

// ---- matte walls ----

void AddMatteBox(uint32_t handle, int32_t texture, float textureLength, float inset, float topHeight,
                 float bottomHeight) {
  ScriptArgs args("AddMatteBox");
  if (!args.Caller(handle) || !args.Finite(textureLength, inset, topHeight, "matte box") ||
      !args.Finite(bottomHeight, "matte box"))
    return;
  if (!MatteBoxList::Add(texture, textureLength, inset, topHeight, bottomHeight))
    args.Fault("matte box refused (eight exist, texture " + std::to_string(texture) +
               " missing, a length not above 0 or a wall at that inset)");
}

void ClearMatteBoxes(uint32_t handle) {
  if (ScriptArgs("ClearMatteBoxes").Caller(handle)) MatteBoxList::Clear();
}

}  // namespace script_exports

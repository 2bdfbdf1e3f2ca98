/*
 * Draws one column of hero widgets from the HUD's hero slots and turns clicks on them into
 * selection, training or orders. TakeControls must run first, since it fetches the widgets that
 * everything else works on. TimedUpdate then rebuilds the picture on each call from the slot types
 * and unit facts, and the hidden and disabled states it leaves decide which portraits
 * RightClickHero accepts. StartFlash only records times and lights the overlay; TimedUpdate plays
 * the blinking from them. Nothing about the heroes is cached between calls, so each click looks
 * its hero up again.
 */
#include "hud/HeroPortraitPanel.h"

#include <algorithm>
#include <vector>

#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Vector.h"
#include "hud/HudPanelServices.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIProgressBar.h"

HeroPortraitPanel::Services HeroPortraitPanel::services;

namespace {

const Z_Color kPortraitNormal(1.0f, 1.0f, 1.0f, 1.0f);
const Z_Color kPortraitGrey(0.55f, 0.55f, 0.55f, 0.75f);
constexpr uint32_t kFlashRed = 0x7FDD0005u;
constexpr uint32_t kFlashOff = 0x00FFFFFFu;
constexpr uint32_t kDisabledOverlay = 0x7F910000u;
constexpr uint32_t kExperienceBar = 0xFF0080FFu;
constexpr uint32_t kSpellChargeBar = 0xFF00FFF0u;
constexpr uint32_t kShiftBits = 0x0Cu;

HudPanelServices& Panel() { return SelectionInfoPanel::services; }

// Answers -1 when the HUD has no reader for the local player.
int32_t LocalPlayer() { return MainHud::services.localPlayer ? MainHud::services.localPlayer() : -1; }

// An empty slot's type (-1) and a missing reader both give kNone, so callers have just one "no
// hero" case to handle.
ObjectHandle FirstHero(int32_t type) {
  if (type == -1 || !HeroPortraitPanel::services.firstUnitOfType) return object_handle::kNone;
  return HeroPortraitPanel::services.firstUnitOfType(LocalPlayer(), type);
}

// A missing reader counts as not enabled.
bool TypeEnabled(int32_t type) { return Panel().unitTypeEnabled && Panel().unitTypeEnabled(type, LocalPlayer()); }

void ShowOn(UIWidget* w, bool enabled) {
  if (!w) return;
  w->Show();
  if (enabled) w->Enable();
  else w->Disable();
}

// Runs on each update, so the image is set only when it differs from the one in place. A null
// widget or one of another kind fails both casts and is left alone.
void SetPicture(UIWidget* w, int32_t image) {
  if (auto* label = dynamic_cast<UILabel*>(w)) {
    if (label->imageIndex != image) label->SetImageIndex(image);
  } else if (auto* picture = dynamic_cast<UIImage*>(w)) {
    if (picture->imageIndex != image) picture->SetImageIndex(image);
  }
}

void SetHeroBar(UIWidget* w, const Z_Color& colour, float value) {
  if (!w) return;
  w->SetColor(colour);
  if (auto* bar = dynamic_cast<UIProgressBar*>(w)) bar->SetValue(value);
}

void MoveCamera(float x, float y) {
  if (HeroPortraitPanel::services.cameraTarget) {
    HeroPortraitPanel::services.cameraTarget(x, y);
    return;
  }
  GameCamera& camera = GameCamera::Instance();
  camera.SetTarget(x, y);
  camera.ApplyChanges();
}

// The coordinates are meaningful only when this returns true; callers skip the camera move or the
// cast otherwise.
bool PositionOf(ObjectHandle thing, float& x, float& y, float& z) {
  return thing != object_handle::kNone && HeroPortraitPanel::services.position &&
         HeroPortraitPanel::services.position(thing, x, y, z);
}

}  // namespace

HeroPortraitPanel* HeroPortraitPanel::current_ = nullptr;

HeroPortraitPanel::~HeroPortraitPanel() {
  // A panel built later may already have replaced this one, and its pointer must survive.
  if (current_ == this) current_ = nullptr;
}

bool HeroPortraitPanel::Create(int32_t index) {
  if (!UIScreen::Create(index)) return false;
  TakeControls();
  return true;
}

void HeroPortraitPanel::TakeControls() {
  // The panel the game reaches: the one built last.
  current_ = this;
  for (int32_t i = 0; i < kSlots; ++i) {
    portrait[i] = GetControlById(kPortraitIds[i]);
    flash[i] = GetControlById(kFlashIds[i]);
    frame[i] = GetControlById(kFrameIds[i]);
    health[i] = GetControlById(kHealthIds[i]);
    secondFrame[i] = GetControlById(kSecondFrameIds[i]);
    second[i] = GetControlById(kSecondIds[i]);
    SetPicture(portrait[i], kEmptyPortrait);
    // The overlay and the bars only show: clicks go through to the portrait.
    for (UIWidget* w : {flash[i], frame[i], health[i], secondFrame[i], second[i]})
      if (w) w->inputTransparent = true;
    flashTimes[i] = FlashTimes{};
  }
  haveBase_ = hitRegions.Head() ? 1 : 0;
  // TimedUpdate rewrites this region's rectangle, so the original top is kept here as the fixed
  // point to measure from. Shifting minY from its own last value would move the background further
  // down on each update.
  baseY = haveBase_ ? hitRegions.Head()->value.rect.minY : 0.0f;
  shown = 1;
}

void HeroPortraitPanel::Release() {
  // Every user of these pointers tests for null, so clearing them turns later updates into no-ops
  // for the widgets.
  for (int32_t i = 0; i < kSlots; ++i)
    portrait[i] = flash[i] = frame[i] = health[i] = secondFrame[i] = second[i] = nullptr;
  UIScreen::Release();
}

void HeroPortraitPanel::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget) return;
  for (int32_t i = 0; i < kSlots; ++i)
    if (widget->id == kPortraitIds[i]) {
      ClickHero(i);
      return;
    }
}

void HeroPortraitPanel::OnRButtonUp(float x, float y, uint32_t modifiers) {
  UIScreen::OnRButtonUp(x, y, modifiers);
  RightClickHero(x, y, modifiers);
}

// ---------------------------------------------------------------------------
// The frame

void HeroPortraitPanel::TimedUpdate(uint32_t now) {
  // Stored before the early returns, because StartFlash falls back on it when no tick reader is
  // installed, even while the panel is not shown.
  lastNow_ = now;
  // Hiding everything first means that an empty slot needs no further work: only what the rest of
  // this update shows stays visible.
  for (int32_t i = 0; i < kSlots; ++i)
    for (UIWidget* w : {portrait[i], flash[i], frame[i], health[i], second[i], secondFrame[i]})
      if (w) w->Hide();
  if (!shown) return;
  const MainHud* hud = MainHud::Current();
  if (!hud) return;
  for (int32_t i = 0; i < kSlots; ++i) {
    const int32_t type = hud->HeroSlot(i);
    if (type == -1) continue;
    SetPicture(portrait[i], Panel().unitPortrait ? Panel().unitPortrait(type) : kEmptyPortrait);
    // Stays enabled even when the hero is absent, so that a click can still reach TrainHero.
    ShowOn(portrait[i], true);
    const ObjectHandle hero = FirstHero(type);
    HudPanelServices::UnitFacts u;
    // False both when there is no such hero and when its facts can't be read; either way the slot
    // is drawn as absent.
    const bool have = hero != object_handle::kNone && Panel().unit && Panel().unit(hero, u);
    if (have) {
      if (i == 0) {
        // A recharge of 0 or less, or no instance, shows a full bar.
        float elapsed = -1.0f, recharge = 0.0f, charge = 1.0f;
        const int32_t spell = type == 31 ? 0 : 1;
        // Elapsed time is in milliseconds and the recharge in seconds: 15000 ms of a 60 s recharge
        // gives 15000 / 60000 = 0.25. The cap holds the bar at full once the time has passed.
        if (services.spellCharge && services.spellCharge(LocalPlayer(), spell, elapsed, recharge) &&
            elapsed >= 0.0f && recharge > 0.0f)
          charge = std::min(elapsed / (recharge * 1000.0f), 1.0f);
        SetHeroBar(second[i], Z_Color(kSpellChargeBar), charge);
      } else {
        const float span = u.nextLevel - u.levelStart;
        // Progress within the current level only: with a level from 200 to 500, 350 experience
        // gives 150 / 300 = 0.5. The last level shows a full bar, and an empty span gives 0
        // instead of a division by zero.
        const float share = u.lastLevel ? 1.0f : (span > 0.0f ? (u.experience - u.levelStart) / span : 0.0f);
        SetHeroBar(second[i], Z_Color(kExperienceBar), std::clamp(share, 0.0f, 1.0f));
      }
      const float fraction = u.maxHealth > 0.0f ? std::clamp(u.health / u.maxHealth, 0.0f, 1.0f) : 0.0f;
      SetHeroBar(health[i], SelectionInfoPanel::HealthColour(fraction), fraction);
      const bool alive = !u.dead;
      // A dead hero's frames and bars stay visible but disabled, since ShowOn shows the widget in
      // both cases.
      for (UIWidget* w : {frame[i], health[i], second[i], secondFrame[i]}) ShowOn(w, alive);
      if (portrait[i]) portrait[i]->SetColor(alive ? kPortraitNormal : kPortraitGrey);
    } else {
      ShowOn(frame[i], false);
      // Empties the bar but keeps its present colour. The null test is needed here because the
      // argument is evaluated before SetHeroBar can check the widget.
      SetHeroBar(health[i], health[i] ? health[i]->color : Z_Color(), 0.0f);
      ShowOn(health[i], false);
      if (portrait[i]) portrait[i]->SetColor(kPortraitGrey);
      ShowOn(second[i], false);
      ShowOn(secondFrame[i], false);
      if (!TypeEnabled(type) && flash[i]) {
        flash[i]->SetColor(Z_Color(kDisabledOverlay));
        ShowOn(flash[i], true);
      }
    }
  }
  // The background covers the used slots, one slot lower while slot 0 is empty.
  if (haveBase_ && hitRegions.Head()) {
    Z_Rect& rect = hitRegions.Head()->value.rect;
    // With slot 0 empty and a count of 3, the top is baseY + 0.090852 and the height 3 * 0.090852
    // = 0.272556.
    rect.minY = baseY + (hud->HeroSlot(0) == -1 ? kSlotHeight : 0.0f);
    rect.maxY = rect.minY + float(hud->CountHeroSlots()) * kSlotHeight;
  }
  for (int32_t i = 0; i < kSlots; ++i) {
    FlashTimes& f = flashTimes[i];
    UIWidget* overlay = flash[i];
    if (!overlay) continue;
    // The signed difference keeps the comparison right when the tick count wraps between the two
    // times.
    if (int32_t(now - f.end) < 0) {
      const int32_t type = hud->HeroSlot(i);
      if (type != -1 && TypeEnabled(type)) {
        // The overlay was hidden at the top of this update, so it must be shown again each time,
        // while its colour changes only at a toggle.
        overlay->Show();
        // For a flash started at 1000 with an update every 100 ms, the overlay is red at first,
        // clear from 1600, red from 2200 and clear from 2800; the window closes at 3000.
        if (int32_t(now - f.nextToggle) > 0) {
          f.nextToggle = now + 500;
          f.red = f.red ? 0 : 1;
          overlay->SetColor(Z_Color(f.red ? kFlashRed : kFlashOff));
        }
      }
    } else if (f.red) {
      // Reached once after a window that ended on red, so that the tint does not linger on the
      // overlay.
      f.red = 0;
      overlay->SetColor(Z_Color(kFlashOff));
    }
  }
}

void HeroPortraitPanel::StartFlash(int32_t slot) {
  if (slot < 0 || slot >= kSlots) return;
  const uint32_t now = services.tickCount ? services.tickCount() : lastNow_;
  FlashTimes& f = flashTimes[slot];
  // Zero means that the slot has never flashed. A flash at 5000 sets 15000 here, so a call at
  // 15000 is still refused and one at 15001 starts a new flash.
  if (f.earliestNext != 0 && int32_t(now - f.earliestNext) <= 0) return;
  f.start = now;
  f.nextToggle = now + 500;
  f.end = now + 2000;
  f.earliestNext = now + 10000;
  f.red = 1;
  if (UIWidget* overlay = flash[slot]) {
    overlay->SetColor(Z_Color(kFlashRed));
    ShowOn(overlay, true);
  }
}

// ---------------------------------------------------------------------------
// Clicks

void HeroPortraitPanel::ClickHero(int32_t slot) {
  const MainHud* hud = MainHud::Current();
  const int32_t type = hud ? hud->HeroSlot(slot) : -1;
  if (type == -1) return;
  const uint32_t modifiers = services.modifiers ? services.modifiers() : 0;
  const ObjectHandle hero = FirstHero(type);
  // With no hero of this type, the click becomes a training order and the selection is left as it
  // is.
  if (hero == object_handle::kNone) {
    TrainHero(type);
    return;
  }
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (SelectionManager::IsSelected(hero)) {
    // When the hero is selected among other types, the first click only makes its type the current
    // one. A click while its type is already current narrows the selection to this hero alone.
    // Both end by moving the camera to it.
    if (SelectionManager::CurrentType() == type) {
      SelectionManager::DeselectObject(false);
      SelectionManager::DeselectBuilding(false);
      if (MainHud* current = MainHud::Current()) current->globalSpellTarget = 0;
      SelectionManager::DeselectAllUnits();
      SelectionManager::SelectUnit(hero, true);
    } else {
      SelectionManager::SetCurrentType(type);
    }
    if (PositionOf(hero, x, y, z)) MoveCamera(x, y);
    return;
  }
  HudPanelServices::UnitFacts u;
  // Checked before anything is deselected, so clicking a dead hero leaves the selection intact.
  // Without unit facts the hero is treated as alive.
  if (Panel().unit && Panel().unit(hero, u) && u.dead) return;
  // Shift keeps the selected units, so the hero is added to them; a selected object is dropped in
  // either case.
  if ((modifiers & kShiftBits) == 0) SelectionManager::DeselectAllUnits();
  SelectionManager::DeselectObject(false);
  if (MainHud* current = MainHud::Current()) current->globalSpellTarget = 0;
  // A hero inside a building is not selected itself: the building is selected in its place, or, if
  // that is hidden, the camera just moves there.
  const ObjectHandle inside = services.unitBuilding ? services.unitBuilding(hero) : object_handle::kNone;
  if (inside == object_handle::kNone) {
    SelectionManager::DeselectBuilding(false);
    SelectionManager::SelectUnit(hero, true);
    // The game mouse's own selection speech unless another is installed.
    if (services.selectionSpeech) services.selectionSpeech(hero);
    else if (GameMouse::services.selectionSpeech) GameMouse::services.selectionSpeech(hero);
    return;
  }
  if (!(services.buildingHidden && services.buildingHidden(inside))) {
    SelectionManager::SelectBuilding(inside);
    return;
  }
  if (PositionOf(inside, x, y, z)) MoveCamera(x, y);
}

// Walks the building types that can train the hero and orders it from the oldest building with
// room in its queue. With creation times 900, 400 and 400, the second is taken over the first and
// then the third over the second. Nothing is ordered when all queues are full.
void HeroPortraitPanel::TrainHero(int32_t unitType) {
  if (!services.firstTrainer || !services.playerBuildings || !Panel().produce) return;
  const int32_t player = LocalPlayer();
  ObjectHandle best = object_handle::kNone;
  uint32_t bestTime = 0;
  std::vector<int32_t> seen;
  int32_t buildingType = services.firstTrainer(unitType);
  // The chain comes from the data: it stops at a type seen before or after
  // the longest chain the tables can hold.
  while (buildingType != -1 && int32_t(seen.size()) < kMaxTrainerTypes &&
         std::find(seen.begin(), seen.end(), buildingType) == seen.end()) {
    // Recorded before the type's buildings are examined, so a chain that loops back, such as A, B,
    // A, ends after B.
    seen.push_back(buildingType);
    ObjectHandle buildings[64];
    // The count comes from an installed function; the clamp keeps the loop inside the 64-entry
    // buffer, so an answer of -1 reads nothing and 70 reads 64.
    const int32_t n = std::clamp(services.playerBuildings(player, buildingType, buildings, 64), 0, 64);
    for (int32_t i = 0; i < n; ++i) {
      const ObjectHandle b = buildings[i];
      if (services.queueLength && services.queueLength(b) >= kQueueRoom) continue;
      // Without a reader all times are 0 and tie, so the last building with room is chosen.
      const uint32_t created = services.creationTime ? services.creationTime(b) : 0;
      // On equal times the later one in the player's list.
      if (best == object_handle::kNone || created <= bestTime) {
        best = b;
        bestTime = created;
      }
    }
    buildingType = services.nextTrainer ? services.nextTrainer(buildingType) : -1;
  }
  if (best != object_handle::kNone) Panel().produce(best, 1, unitType, 0);
}

void HeroPortraitPanel::RightClickHero(float x, float y, uint32_t modifiers) {
  const MainHud* hud = MainHud::Current();
  if (!hud) return;
  for (int32_t i = 0; i < kSlots; ++i) {
    UIWidget* p = portrait[i];
    const int32_t type = hud->HeroSlot(i);
    // Relies on the states set by TimedUpdate: portraits of empty slots are hidden and so can't be
    // hit. The first portrait that passes takes the click, and the loop goes no further.
    if (type == -1 || !p || p->hidden || p->disabled || !p->HitTest(x, y)) continue;
    const ObjectHandle hero = FirstHero(type);
    const int32_t mode = GameMouse::Mode();
    const uint8_t keys = uint8_t(modifiers & 0x3F);
    if (mode == 9) {
      // The shell's order checks the hero against the gear's checker and
      // sends it with the best carrier of the current type.
      if (hero != object_handle::kNone && GameMouse::TargetChecker() && GameMouse::orders.gearOnTarget)
        GameMouse::orders.gearOnTarget(keys, GameMouse::TargetChecker(), hero);
      // Targeting ends even when no order was sent, for instance because the hero does not exist.
      GameMouse::CancelAbilityTargeting();
      return;
    }
    if (mode == 12) {
      const int32_t spell = GameMouse::SpellType();
      float hx = 0.0f, hy = 0.0f, hz = 0.0f;
      // All conditions must hold before the cast: the spell accepts units, the type is an enabled
      // hero type, and the hero has a position to aim at. If one fails, the click is used up but
      // the spell stays armed for another try.
      if (services.spellTakesUnits && services.spellTakesUnits(spell) && hero != object_handle::kNone &&
          services.heroType && services.heroType(type) && TypeEnabled(type) && PositionOf(hero, hx, hy, hz)) {
        if (GameMouse::orders.castSpell) GameMouse::orders.castSpell(spell, Z_Vector{hx, hy, hz, 1.0f}, hero);
        GameMouse::CancelSpellTargeting();
      }
      return;
    }
    // A selected building takes precedence over selected units: its rally point is set on the
    // hero, and no guard order follows.
    const ObjectHandle building = SelectionManager::SelectedBuilding();
    if (building != object_handle::kNone && hero != object_handle::kNone) {
      if (GameMouse::feedback.flash) GameMouse::feedback.flash(hero, 0xFFFFFFu, 500, 2, 0.6f);
      if (GameMouse::orders.setRally) GameMouse::orders.setRally(keys, hero, building);
      return;
    }
    // Guarding needs at least one selected unit and an existing hero; otherwise the click has no
    // effect.
    if (SelectionManager::SelectionCount() > 0 && hero != object_handle::kNone && GameMouse::orders.guardObject)
      GameMouse::orders.guardObject(keys, hero);
    return;
  }
}

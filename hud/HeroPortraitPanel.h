#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"
#include "ui/UIScreen.h"

class UIWidget;

// The battle window of the heroes' portraits (screen definition 12): one
// portrait for each unit type of the HUD's six hero slots, with a health
// bar and a second bar (experience, or for slot 0 the charge of the hero's
// global spell), greyed while the hero is dead or absent, flashing red when
// it is hurt. A click selects the hero (or trains it when the player has
// none); a right click makes it the target of the armed gear or spell, the
// selected building's rally point or the unit the selection guards, sent
// as the game mouse's own orders.
class HeroPortraitPanel : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 12;
  static constexpr int32_t kSlots = 6;
  static constexpr int32_t kPortraitIds[kSlots] = {2125, 1873, 1871, 1872, 1874, 1875};
  static constexpr int32_t kFlashIds[kSlots] = {2132, 2035, 2036, 2037, 2038, 2039};
  static constexpr int32_t kFrameIds[kSlots] = {2130, 1876, 1878, 1877, 1928, 1929};
  static constexpr int32_t kHealthIds[kSlots] = {2129, 1930, 1931, 1932, 1933, 1934};
  static constexpr int32_t kSecondFrameIds[kSlots] = {2127, 2025, 2026, 2027, 2028, 2029};
  static constexpr int32_t kSecondIds[kSlots] = {2126, 2030, 2031, 2032, 2033, 2034};
  static constexpr float kSlotHeight = 0.090852f;
  static constexpr int32_t kEmptyPortrait = 236;
  // The training-building chain is followed this far at most.
  static constexpr int32_t kMaxTrainerTypes = 41;
  static constexpr int32_t kQueueRoom = 7;

  // What the panel reads of the battle and the commands it queues, installed
  // by the shell. Each may be missing: a missing reader answers "nothing
  // there", a missing command does nothing. The unit facts, the portraits,
  // the enabled types and the produce command are the selection panel's.
  struct Services {
    uint32_t (*tickCount)() = nullptr;  // the system tick count; else the last update's
    ObjectHandle (*firstUnitOfType)(int32_t player, int32_t unitType) = nullptr;
    uint32_t (*modifiers)() = nullptr;  // the keyboard's modifier state
    ObjectHandle (*unitBuilding)(ObjectHandle unit) = nullptr;  // the building it is inside, none
    bool (*buildingHidden)(ObjectHandle building) = nullptr;
    bool (*position)(ObjectHandle thing, float& x, float& y, float& z) = nullptr;
    void (*selectionSpeech)(ObjectHandle unit) = nullptr;  // the default: the game mouse's
    // The camera's target; the default is the game camera's.
    void (*cameraTarget)(float x, float y) = nullptr;
    // The building types that train a unit type: the first, then each one's next (-1 none).
    int32_t (*firstTrainer)(int32_t unitType) = nullptr;
    int32_t (*nextTrainer)(int32_t buildingType) = nullptr;
    // The player's buildings of a type (at most max) in the player's order.
    int32_t (*playerBuildings)(int32_t player, int32_t buildingType, ObjectHandle* out, int32_t max) = nullptr;
    int32_t (*queueLength)(ObjectHandle building) = nullptr;
    uint32_t (*creationTime)(ObjectHandle building) = nullptr;
    bool (*spellTakesUnits)(int32_t spell) = nullptr;
    bool (*heroType)(int32_t unitType) = nullptr;
    // The spell a slot-0 hero carries: 0 for type 31, else 1; its instance's
    // elapsed ms (negative: no instance) and its recharge seconds.
    bool (*spellCharge)(int32_t player, int32_t spell, float& elapsedMs, float& rechargeSeconds) = nullptr;
  };
  static Services services;

  static HeroPortraitPanel* Current() { return current_; }
  ~HeroPortraitPanel() override;

  bool Create(int32_t index) override;
  // Fetches the controls, gives every portrait the empty image, keeps the
  // top of the background (the first region that takes the mouse); shown.
  void TakeControls();
  void Release() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnRButtonUp(float x, float y, uint32_t modifiers) override;

  // Once a frame with the system tick count.
  void TimedUpdate(uint32_t now);
  // A hurt hero's portrait flashes for 2 s, at most once in 10 s; slots
  // outside 0..5 are ignored.
  void StartFlash(int32_t slot);
  void ClickHero(int32_t slot);
  void RightClickHero(float x, float y, uint32_t modifiers);

  struct FlashTimes {
    uint32_t start = 0, nextToggle = 0, end = 0, earliestNext = 0;
    uint8_t red = 0;
  };
  FlashTimes flashTimes[kSlots];
  uint8_t shown = 1;
  float baseY = 0.0f;

  UIWidget* portrait[kSlots] = {};
  UIWidget* flash[kSlots] = {};
  UIWidget* frame[kSlots] = {};
  UIWidget* health[kSlots] = {};
  UIWidget* secondFrame[kSlots] = {};
  UIWidget* second[kSlots] = {};

 private:
  static HeroPortraitPanel* current_;
  void TrainHero(int32_t unitType);
  uint32_t lastNow_ = 0;
  uint8_t haveBase_ = 0;
};

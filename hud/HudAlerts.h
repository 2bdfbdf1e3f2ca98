#pragma once
#include <cstdint>
#include <string>

// The HUD's warnings and points of interest: attack alerts, damage groups of
// burning or damaged things, the two ally signals, the recent alert places
// the quick jump cycles through, the minimap flashes, the scripts' markers
// and the markers found each frame. Fixed tables; a full table drops the new
// entry. Interface side only: nothing here changes the simulation, and
// damaged things are kept by their 32-bit handles, resolved at each use.
// Times are the HUD clock (the game clock, ms).
class HudAlerts {
 public:
  static constexpr int32_t kAttackAlerts = 8;
  static constexpr int32_t kDamageGroups = 8;
  static constexpr int32_t kGroupObjects = 32;
  static constexpr int32_t kRecentPositions = 5;
  static constexpr int32_t kFlashes = 4;
  static constexpr int32_t kMarkers = 64;
  static constexpr uint32_t kBlinkInterval = 500, kDuration = 8000;
  static constexpr float kAlertSpacing = 20.0f, kGroupSpacing = 10.0f;

  struct Point {
    float x = 0.0f, y = 0.0f, z = 0.0f;
  };
  // A blinking ping: attack alert, damage group or ally signal.
  struct Ping {
    Point at;
    uint32_t start = 0, nextToggle = 0;
    int32_t kind = 0;
    uint8_t active = 0, visible = 0;
  };
  struct DamageGroup {
    Ping ping;
    uint32_t objects[kGroupObjects] = {};
    int32_t count = 0;  // 0: group free
  };
  struct Flash {
    Point at;
    int32_t kind = -1;  // -1 free
    uint32_t start = 0;
    float alpha = 0.0f;
  };
  struct Marker {
    Point at;
    int32_t kind = -1;  // -1 free
  };

  // What the alerts need of the layers above, which the shell installs.
  // Each may be missing: its step is skipped (a missing interval never
  // throttles, a missing narration is none).
  struct Services {
    uint32_t (*clock)() = nullptr;              // the HUD clock, ms
    bool (*localPlayerOut)() = nullptr;         // the local player has left the game
    bool (*hudUnavailable)() = nullptr;
    bool (*cameraTarget)(float& x, float& y) = nullptr;
    bool (*inView)(const Point& at) = nullptr;  // the camera sees the point
    bool (*onMinimap)(float x, float y) = nullptr;
    int32_t (*localSide)() = nullptr;           // 1 or 2
    int32_t (*senderSide)(int32_t slot) = nullptr;
    // Throttle intervals, ms: 0 attack alerts, 1 signal 5, 2 signal 6, 3 quick messages.
    uint32_t (*intervalMs)(int32_t which) = nullptr;
    // A side's narration: 0..3 attack narrations, 4 and 5 the signals', 6..10
    // the quick messages'; -1 none.
    int32_t (*narration)(int32_t side, int32_t which) = nullptr;
    void (*playSound)(int32_t id) = nullptr;
    // queued: behind the narrator's queue; else only when nothing is spoken.
    void (*narrate)(int32_t id, bool queued) = nullptr;
    void (*hintEvent)(int32_t event) = nullptr;
    void (*hintMessage)(const std::u16string& text) = nullptr;
    bool (*chatSound)() = nullptr;
    // The quick message's parts: the sender's name and the text of an id.
    bool (*senderName)(int32_t slot, std::u16string& out) = nullptr;
    bool (*text)(int32_t id, std::u16string& out) = nullptr;
    // A damaged thing still there and still damaged (false: it leaves its group).
    bool (*stillDamaged)(uint32_t handle) = nullptr;
    // The signal's game command (kind 5 or 6).
    void (*sendSignal)(int32_t kind, float x, float y) = nullptr;
    // The markers the battle shows itself (places of power, resource
    // objects not hidden by the fog), through AddFrameMarker.
    void (*findMarkers)(HudAlerts& alerts) = nullptr;
    // The game mouse's ground point, for a signal placed "here".
    bool (*groundPoint)(float& x, float& y) = nullptr;
  };
  static Services services;

  static HudAlerts& Global();

  // Every record empty, every throttle time 0 (battle start and the HUD's reset).
  void Reset();
  // Expiry of alerts, signals and damaged things; flashes fade in. Not while
  // paused or while the HUD is unavailable (the caller decides).
  void Update(uint32_t now);

  void AddAttackAlert(const Point& at, int32_t kind);
  void AddDamagedObject(uint32_t handle, const Point& at);
  void RemoveDamagedObject(uint32_t handle);
  bool IsDamagedObject(uint32_t handle) const;
  int32_t DamageGroupCount() const;
  // x or y at the largest float: the game mouse's ground point.
  void SendAllySignal5(float x, float y, bool send) { SendAllySignal(5, x, y, send); }
  void SendAllySignal6(float x, float y, bool send) { SendAllySignal(6, x, y, send); }
  void ShowAllyMessage(int32_t senderSlot, int32_t messageKind);
  void AddRecentAlertPosition(const Point& at);
  void AddMinimapFlash(int32_t kind, const Point& at);
  void AddScriptMarker(const Point& at, int32_t kind);
  void RemoveScriptMarker(const Point& at, int32_t kind);
  // A frame marker (first free slot; a full table drops it) and the clear
  // at the end of the frame's overlays.
  void AddFrameMarker(const Point& at, int32_t kind);
  void ClearFrameMarkers();
  // The frame's markers afresh: the battle's own, then every script marker.
  void CollectFrameMarkers();

  // The quick jumps' places: the recent places newest first, and the attack
  // alerts in turn. False when there is none.
  bool NextRecentAlert(float& x, float& y);
  bool NextAttackAlert(float& x, float& y);
  bool AnyAttackAlert() const;
  // A ping's blink at a time: flips when due; false while hidden.
  static bool Blink(Ping& ping, uint32_t now);
  // A ping's alpha: fades in over 750 ms.
  static float PingAlpha(const Ping& ping, uint32_t now);

  Ping attackAlerts[kAttackAlerts];
  DamageGroup damageGroups[kDamageGroups];
  Ping signals[2];  // kinds 5 and 6
  Point recent[kRecentPositions];
  int32_t recentCount = 0;
  Flash flashes[kFlashes];
  Marker scriptMarkers[kMarkers];
  Marker frameMarkers[kMarkers];
  // The game times of the last sound per alert kind, of the last narration
  // per signal kind and of the last quick message.
  uint32_t lastAlertSound[6] = {};
  uint32_t lastSignalNarration[2] = {};
  uint32_t lastQuickMessage = 0;
  int32_t recentIndex = 0, attackIndex = 0;

 private:
  void SendAllySignal(int32_t kind, float x, float y, bool send);
  uint32_t Now() const;
  bool OnMinimap(const Point& at) const;
  void StartPing(Ping& ping, const Point& at, int32_t kind);
};

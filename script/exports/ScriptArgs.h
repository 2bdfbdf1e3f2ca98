#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class BattleScriptInterface;
class Building;
class Object;
class Unit;
class Z_String;

// The argument checks every export family shares. An export makes one
// ScriptArgs under its own name and asks it about each argument; a check that
// fails has already reported the refusal (ScriptDiagnostics) and the export
// does nothing and answers as its family says. A handle whose object has died
// is reported as gone, which is normal; any other bad argument is a fault.
class ScriptArgs {
 public:
  // The sizes of the tables the type arguments index.
  static constexpr int32_t kPlayers = 10, kInterfaceSlots = 9, kUnitTypes = 85, kBuildingTypes = 41,
                           kTechniques = 70, kGearTypes = 61, kSpellTypes = 10, kEffectTypes = 405,
                           kSoundTypes = 417, kMissionTypes = 25;

  explicit ScriptArgs(const char* exportName) : name_(exportName) {}

  // The interface the handle names when a call into that script runs now on
  // the main thread; null (and nothing reported) otherwise: only a script's
  // own calls reach the exports.
  BattleScriptInterface* Caller(uint32_t handle) const;

  bool Player(int32_t player) { return InRange(player, kPlayers, "player"); }
  bool InterfaceSlot(int32_t slot) { return InRange(slot, kInterfaceSlots, "interface slot"); }
  // value in 0..count-1, else "bad <what> <value>".
  bool InRange(int64_t value, int64_t count, const char* what);
  // An index into one of the interface's lists of count entries.
  bool Index(uint32_t index, size_t count, const char* what);
  // A position, radius, amount or factor: refused when not finite.
  bool Finite(float value, const char* what);
  bool Finite(float x, float y, float z, const char* what);

  // The live object of the handle: a handle of another kind or past its pool
  // is a fault; one whose object is gone (freed, reused, dead or dying) is
  // reported as gone.
  Unit* LiveUnit(uint32_t handle);
  // The unit of the handle, dying or not, for the exports without a living test.
  Unit* AnyUnit(uint32_t handle);
  Building* LiveBuilding(uint32_t handle);
  Object* LiveObject(uint32_t handle);

  // UTF-16 text from a script: pointer and length, at most 1024 characters.
  bool Text(const char16_t* text, uint32_t length, const char* what, std::u16string& out);
  bool NarrowText(const char16_t* text, uint32_t length, const char* what, std::string& out);

  void Fault(const std::string& fault);
  void Gone(uint32_t handle);
  const char* Name() const { return name_; }

 private:
  bool HandleShape(uint32_t handle, uint32_t kind);
  const char* name_;
};

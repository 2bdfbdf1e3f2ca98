// fuzz-gamecommand-corpus <folder>: writes seeds for the game-command targets
// into folder/gamecommand and folder/ordercommand: the turn packets the
// builders make (each record alone and all of them in turns), each followed
// by a sync word.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "fuzz/CorpusFile.h"
#include "net/GameCommands.h"
#include "net/MultiplayerSession.h"
#include "net/TurnBuffer.h"
#include "net/Z_Session.h"

namespace {
// Collects the seeds in the order they are made; a packet's place here becomes the number in its
// file name.
std::vector<std::vector<uint8_t>> gPackets;
// Copies the bytes, so that a packet stays valid however the sender reuses its buffer after the
// call.
void Keep(int32_t, const uint8_t* p, uint32_t n, void*) { gPackets.emplace_back(p, p + n); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-gamecommand-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "gamecommand";
  MultiplayerSession::SetMode(0, true);
  // The hook has to be in place before the first EndTurn, because the packets reach gPackets only
  // through it.
  Z_Session::Instance().SetTurnSendHook(&Keep, nullptr);
  // One bit lies within the first 32 and the other, 33, beyond them, so the set can't be stored in
  // a single 32-bit word.
  Z_BitArray set;
  set.Allocate(40);
  set.Set(3, true);
  set.Set(33, true);
  const Z_Vector v{1.0f, 2.0f, 3.0f, 1.0f};
  using G = GameCommands;
  // Each entry adds one record to the turn being built and sends nothing itself. All share one
  // signature, so that a plain function pointer can hold them; most ignore the set or the
  // position. A new builder goes in as one more lambda and is then used by both loops below.
  const std::vector<void (*)(const Z_BitArray&, const Z_Vector&)> builders = {
      [](const Z_BitArray&, const Z_Vector&) { G::AddSelectUnitCommand(1); },
      [](const Z_BitArray& s, const Z_Vector&) { G::AddSelectUnitsCommand(0, 2, s); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddDeselectAllUnitsCommand(); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddSelectBuildingCommand(0x00200001); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddConstructBuildingCommand(0x0C, true, 3, 4, 5, Z_Quaternion{}); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddUngarrisonUnitCommand(true, 1, 2); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddGuardObjectCommand(0, 0x00400001); },
      [](const Z_BitArray&, const Z_Vector& p) { G::AddDirectMoveCommand(0x30, p); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddMoveToPositionCommand(3, 4, 5, 6); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddBuildingTargetCommand(0, 10, 1, 2, 3, 4); },
      [](const Z_BitArray&, const Z_Vector& p) { G::AddCastGlobalSpellCommand(0, 1, 2, p); },
      [](const Z_BitArray& s, const Z_Vector&) { G::AddBattleGearActivateCommand(0, 2, 0, 1, 3, s); },
      [](const Z_BitArray& s, const Z_Vector&) { G::AddBattleGearOnUnitCommand(0, 0, 1, 3, 2, 4, s); },
      [](const Z_BitArray& s, const Z_Vector&) { G::AddBattleGearOnBuildingCommand(0, 2, 3, 0, 1, 4, s); },
      [](const Z_BitArray& s, const Z_Vector&) { G::AddBattleGearOnObjectCommand(0, 2, 0, 1, 4, s); },
      [](const Z_BitArray& s, const Z_Vector&) { G::AddBattleGearOnLocationCommand(0, 2, 3, 0, 1, 5, 6, 7, s); },
      [](const Z_BitArray& s, const Z_Vector&) { G::AddBattleGearDeactivateCommand(0, 2, 0, 1, s); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddPauseCommand(0, true); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddSetFlagBPreferenceCommand(0, true); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddSetGroupMovementCommand(0, true); },
      // The remaining order-giving records.
      [](const Z_BitArray&, const Z_Vector&) { G::AddGarrisonCommand(0x0C, 0x00200001); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddGuardLocationCommand(0, 3, 4, 5); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddStandGroundCommand(0x0C); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddAttackPositionCommand(0x30, 3, 4, 5); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddPatrolCommand(0, 3, 4); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddUnitTargetCommand(0, 3, 4, 2); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddObjectTargetCommand(0, 3, 4, 5, 0x00400001); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddGroupShoutCommand(0); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddSelectionAnimationCommand(); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddAttackUnitCommand(0x30, 2); },
      [](const Z_BitArray&, const Z_Vector&) { G::AddSetOrderFlagBCommand(0x0C, 0xFFFFFFFFu); },
  };
  // Ending the turn after each builder gives every record a packet of its own, so a fuzzer can
  // change one kind of record without the others around it.
  for (auto build : builders) {
    build(set, v);
    MultiplayerSession::EndTurn();
  }
  // Then every record again in as few turns as the buffer allows.
  for (auto build : builders) build(set, v);
  // Sends what the loop has left in the turn buffer; without it those last records would not reach
  // the hook.
  MultiplayerSession::EndTurn();
  // Numbers are stored low byte first, so 72, 0 is opcode 72. The 6 bytes here and the 12 zeros
  // added next make a record of 18 bytes, and the sync word 1, 2, 3, 4 brings the packet to 22.
  std::vector<uint8_t> reveal = {72, 0, 1, 0, 39, 0};
  reveal.resize(reveal.size() + 12, 0);
  reveal.insert(reveal.end(), {1, 2, 3, 4});
  gPackets.push_back(reveal);
  // The idle record has no builder: it only comes from a peer or a replay.
  gPackets.push_back({21, 0, 1, 2, 3, 4});
  // One record of each building, power and pause opcode (those without a
  // builder too), handles naming the first unit and building slots, each alone
  // in a turn.
  const std::vector<std::vector<uint8_t>> records = {
      {8, 0, 0, 0, 0, 32, 0},                    // sell building slot 0
      {8, 0, 1, 1, 0, 32, 0},                    // cancel building slot 1
      {12, 0, 1, 0, 1, 0, 0, 0, 32, 0},          // train type 1
      {12, 0, 0, 0, 3, 0, 0, 0, 32, 0},          // upgrade
      {13, 0, 0, 0, 0, 0, 32, 0},                // cancel entry 0
      {25, 0, 3, 0}, {26, 0, 3, 0}, {28, 0, 3, 0},
      {29, 0, 1, 0, 0, 0, 32, 65, 0, 0, 32, 65},  // unit type 1 at (10, 10)
      {31, 0, 7, 0, 12, 0, 1, 0, 0, 0},
      {32, 0, 7, 0, 1, 0, 0, 0},
      {33, 0, 12, 0, 0, 0, 32, 66, 0, 0, 32, 66, 0, 0, 0, 0, 0, 0, 32, 0},
      {34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0},
      {41, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 65, 0, 0, 32, 65, 0, 0, 0, 0, 0, 0, 128, 63},
      {46, 0, 2, 0},
      {47, 0, 0, 0, 32, 65, 0, 0, 32, 65},
      {48, 0, 0, 0, 32, 65, 0, 0, 32, 65},
      {49, 0, 1, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 15, 0, 0, 0},
      {50, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 15, 0, 0, 0},
      {51, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 1, 0, 32, 0, 4, 0, 0, 0, 4, 0, 0, 0, 15, 0, 0, 0},
      {52, 0, 1, 0, 1, 0, 0, 0, 0, 0, 6, 0, 1, 0, 64, 0, 4, 0, 0, 0, 4, 0, 0, 0, 15, 0, 0, 0},
      {53, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 12, 0, 6, 0, 0, 0, 32, 66, 0, 0, 32, 66, 0, 0, 0, 0,
       4, 0, 0, 0, 4, 0, 0, 0, 15, 0, 0, 0},
      {55, 0, 0, 0, 6, 0, 0, 0, 32, 66, 0, 0, 32, 66, 0, 0, 0, 0},
      {59, 0, 1, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 15, 0, 0, 0},
      {60, 0, 0, 0, 64, 0},
      {61, 0, 1, 0, 0, 0, 200, 66, 0, 0, 200, 66, 0, 0, 0, 0},  // (100, 100)
      {62, 0, 0, 0, 0, 0}, {63, 0, 1, 0, 32, 0},
      {66, 0, 0, 0, 0, 0}, {67, 0, 0, 0},
      {68, 0, 1, 0, 1},
      {73, 0},
  };
  // Gathers the hand-written records into one long turn. In those records 8, 0, 1, 1, 0, 32, 0 is
  // opcode 8, a flag byte of 1 and the handle 0x00200001. Floats are stored the same way: 0, 0,
  // 32, 66 is 0x42200000, or 40.0, and 0, 0, 128, 63 is 1.0.
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& r : records) {
    // Works on a copy, because the sync word belongs at the end of a packet and the bare record is
    // still needed for the joint turn.
    std::vector<uint8_t> packet = r;
    packet.insert(packet.end(), {1, 2, 3, 4});
    gPackets.push_back(packet);
    // A record goes in whole or not at all, so the joint turn never ends in half a record. One
    // that doesn't fit is passed over, and a shorter one after it may still go in. The sync word
    // isn't counted against the capacity.
    if (all.size() + r.size() <= TurnBuffer::kCapacity) all.insert(all.end(), r.begin(), r.end());
  }
  all.insert(all.end(), {1, 2, 3, 4});
  gPackets.push_back(all);
  // The numbers run through the single builder records, the joint turns, the two special packets,
  // the hand-written records and last their joint turn. Adding a builder or a record shifts the
  // numbers after it, so an existing folder would then mix old and new seeds under these names.
  for (size_t i = 0; i < gPackets.size(); ++i) WriteSeed(dir, "turn" + std::to_string(i), gPackets[i]);
  // The same packets for the walk through the order handlers on a small battle.
  const std::filesystem::path orders = std::filesystem::path(argv[1]) / "ordercommand";
  // Uses the same names as the first folder, so turn5 holds the same bytes in both and a result
  // from one target can be tried on the other.
  for (size_t i = 0; i < gPackets.size(); ++i) WriteSeed(orders, "turn" + std::to_string(i), gPackets[i]);
  return 0;
}

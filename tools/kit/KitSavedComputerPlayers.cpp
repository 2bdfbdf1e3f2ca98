/*
 * Builds the computer players' block of a saved game from a few chosen values, filling the other
 * fields with fixed neutral ones. ComputerPlayersBlock writes the profiles, then the players, and
 * each player's record holds its war parties with their orders, waypoints and statistics. The
 * block descriptor is handed down through these writers because its versions decide which fields
 * exist at each level. AddComputerPlayersBlock stores the bytes and the version words together,
 * which keeps the two in step.
 */
#include "tools/kit/KitSavedComputerPlayers.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

// The count includes the closing zero, so "Default" is stored as 8 followed by eight 16-bit units.
// An empty text is a count of 0 with no closing zero.
void WriteText(Z_ByteWriter& out, const std::u16string& text) {
  out.WriteU8(0);
  out.WriteU32(text.empty() ? 0 : uint32_t(text.size() + 1));
  for (char16_t c : text) out.WriteU16(uint16_t(c));
  if (!text.empty()) out.WriteU16(0);
}

void WriteVector(Z_ByteWriter& out, float x, float y) {
  out.WriteF32(x);
  out.WriteF32(y);
  out.WriteF32(0.0f);
  out.WriteF32(1.0f);
}

// Payload words by type: orders 0..11, actions 0..9.
constexpr uint32_t kOrderPayload[12] = {0, 3, 3, 4, 0, 0, 2, 3, 0, 2, 2, 2};
// The same type number can need a different length in the two tables: type 4 has no payload as an
// order and two words as an action. No entry may exceed 4, the size of the descriptor's payload
// array.
constexpr uint32_t kActionPayload[10] = {0, 3, 3, 4, 2, 3, 0, 2, 2, 2};

void WriteOrder(Z_ByteWriter& out, const WarPartyOrderDesc& o, int32_t player, int32_t party) {
  // Only -2 stands for the party's value. An explicit -1 is written as it is.
  out.WriteI32(o.player == -2 ? player : o.player);
  out.WriteI32(o.partyId == -2 ? party : o.partyId);
  out.WriteI32(o.type);
  out.WriteU8(0);
  out.WriteU8(0);
  out.WriteU8(0);
  out.WriteU32(0);
  out.WriteU8(0);
  const uint32_t count = o.action ? 10 : 12;
  // A type outside the table ends the record after its fixed part, and the test also guards the
  // lookup below. The sign is checked first because the cast would turn -1 into a huge number.
  // Type 10 has two words as an order but none as an action, whose table ends at 9.
  if (o.type < 0 || uint32_t(o.type) >= count) return;
  const uint32_t n = o.action ? kActionPayload[o.type] : kOrderPayload[o.type];
  for (uint32_t i = 0; i < n; ++i) out.WriteU32(o.payload[i]);
}

void WriteStats(Z_ByteWriter& out, const ComputerPlayersBlockDesc& d, uint32_t roleCounts) {
  for (int i = 0; i < 3; ++i) out.WriteI32(0);
  out.WriteF32(1.0f);
  // The values count up from 1 so that each position can be told apart. Their number is not
  // written, so roleCounts has to equal the file's first capacity value for a reader to find the
  // next field.
  for (uint32_t i = 0; i < roleCounts; ++i) out.WriteI32(int32_t(i + 1));
  out.WriteF32(0.0f);
  out.WriteF32(0.0f);
  out.WriteU8(0);
  out.WriteU8(0);
  if (d.statsVersion >= 2)
    for (int i = 0; i < 3; ++i) out.WriteF32(0.0f);
}

void WriteParty(Z_ByteWriter& out, const ComputerPlayersBlockDesc& d, const ComputerPlayerDesc& p,
                const WarPartyDesc& w) {
  const int32_t player = p.key;
  out.WriteI32(w.owner == -2 ? player : w.owner);
  out.WriteU8(w.deployed);
  out.WriteU8(0);
  out.WriteU32(0);
  if (d.partyVersion >= 2) out.WriteU32(120000);
  out.WriteI32(0);
  out.WriteI32(0);
  out.WriteU32(0xFFFFFFFFu);
  const uint32_t targetWords = d.targetVersion >= 2 ? 5 : 4;
  for (uint32_t i = 0; i < targetWords; ++i) out.WriteI32(-1);
  for (int32_t v : {0, 0, -1, -1, -1}) out.WriteI32(v);  // the war party's spec
  out.WriteU32(0);
  // The order member.
  out.WriteI32(w.deployed ? player : -1);
  out.WriteI32(w.deployed ? w.id : -1);
  out.WriteU32(0);
  out.WriteI32(w.deployed ? 0 : -1);
  // Two passes split the mixed list into orders and then actions, each with its own count and in
  // its original sequence. An order, an action and another order become 2, both orders, 1, the
  // action.
  for (bool actions : {false, true}) {
    uint32_t n = 0;
    for (const WarPartyOrderDesc& o : w.orders) n += o.action == actions ? 1u : 0u;
    out.WriteU32(n);
    for (const WarPartyOrderDesc& o : w.orders)
      if (o.action == actions) WriteOrder(out, o, player, w.id);
  }
  if (d.orderMemberVersion >= 2) {
    // The count and the loop both drop an odd float at the end, so five floats give two waypoints.
    out.WriteU32(uint32_t(w.waypoints.size() / 2));
    for (size_t i = 0; i + 1 < w.waypoints.size(); i += 2) {
      WriteVector(out, w.waypoints[i], w.waypoints[i + 1]);
      out.WriteU8(0);
      out.WriteU8(0);
    }
    // The index is tested against the list before use. With four floats, 0 and 1 are valid, while
    // 2 needs element 5 and is stored as no current waypoint.
    const bool current = w.current >= 0 && size_t(w.current) * 2 + 1 < w.waypoints.size();
    out.WriteU8(current ? 1 : 0);
    if (current) {
      // The current waypoint is stored as a full copy, not as an index. currentX changes this copy
      // alone, so it can be made to differ from its entry in the list.
      WriteVector(out, w.waypoints[size_t(w.current) * 2] + w.currentX, w.waypoints[size_t(w.current) * 2 + 1]);
      out.WriteU8(0);
      out.WriteU8(0);
    }
  }
  WriteStats(out, d, p.roleCounts);
  out.WriteU32(w.members);
  for (uint32_t i = 0; i < w.members; ++i) {
    out.WriteU32(0xFFFFFFFFu);
    out.WriteU32(0xFFFFFFFFu);
    out.WriteI32(0);
    out.WriteI32(0);
  }
  out.WriteI32(w.attachedTo);
  out.WriteU32(uint32_t(w.attached.size()));
  for (int32_t a : w.attached) out.WriteI32(a);
  out.WriteU32(0);  // the focus entries
  if (d.partyVersion >= 3) out.WriteU32(0);
  if (d.partyVersion >= 4)
    for (int i = 0; i < 3; ++i) out.WriteU32(0);
  if (d.partyVersion >= 5) {
    out.WriteU8(0);
    out.WriteU32(0);
  }
}

void WritePlayer(Z_ByteWriter& out, const ComputerPlayersBlockDesc& d, const ComputerPlayerDesc& p) {
  const uint32_t v = d.playerVersion;
  // This owner goes into several member records below, while the record's index and the manager's
  // owner have their own overrides. Each falls back to the key by itself: with key 1 and
  // memberOwner 3, the manager still gets 1.
  const int32_t owner = p.memberOwner == -2 ? p.key : p.memberOwner;
  out.WriteI32(p.index == -2 ? p.key : p.index);
  out.WriteI32(p.profile);
  WriteVector(out, 10.0f, 20.0f);
  out.WriteI32(0);
  for (int i = 0; i < 6; ++i) out.WriteU8(p.switches[i]);
  // The switches grew with the version: six at first, seven from 4, eight from 6 and ten from 7.
  if (v >= 4) out.WriteU8(p.switches[6]);
  if (v >= 6) out.WriteU8(p.switches[7]);
  // The comma joins both writes into one statement, so the test covers the two of them.
  if (v >= 7) out.WriteU8(p.switches[8]), out.WriteU8(p.switches[9]);
  out.WriteU8(0);
  if (v >= 2)
    for (int i = 0; i < 4; ++i) out.WriteU32(0);
  if (v >= 7)
    for (int i = 0; i < 3; ++i) out.WriteU8(0);
  // The unit-type flags: 85, all set.
  out.WriteU32(85);
  out.WriteU32(85);
  out.WriteU32(0xFFFFFFFFu);
  out.WriteU32(0xFFFFFFFFu);
  // 85 flags take three words, 32 + 32 + 21, so only the low 21 bits are set in the last.
  out.WriteU32(0x001FFFFFu);
  const uint32_t targetWords = d.targetVersion >= 2 ? 5 : 4;
  for (uint32_t i = 0; i < targetWords; ++i) out.WriteI32(i == 0 ? 0 : -1);
  // The map member: no groups, no sites, no object pairs.
  out.WriteI32(owner);
  out.WriteI32(0);
  out.WriteU8(0);
  for (int i = 0; i < 3; ++i) out.WriteU32(0);
  if (d.mapVersion >= 2) out.WriteU32(0);
  out.WriteI32(owner);
  if (d.placementVersion >= 2) {
    out.WriteU32(p.placementCount);
    // Two bytes follow for every counted placement, so the default 41 gives 82 bytes.
    for (uint32_t i = 0; i < 2 * p.placementCount; ++i) out.WriteU8(p.placementFill);
  }
  out.WriteI32(owner);
  out.WriteI32(owner);
  out.WriteI32(owner);
  out.WriteU32(0);
  out.WriteU32(0);
  if (d.economyVersion >= 2)
    for (uint32_t w : {5u, 2u, 2u, 0u}) out.WriteU32(w);
  // The war parties.
  out.WriteI32(p.managerOwner == -2 ? p.key : p.managerOwner);
  out.WriteU32(0);
  out.WriteU32(uint32_t(p.parties.size()));
  for (const WarPartyDesc& w : p.parties) {
    out.WriteI32(w.id);
    // The party gets the whole player descriptor because its owner falls back to the key, not to
    // memberOwner, and its statistics need roleCounts.
    WriteParty(out, d, p, w);
  }
  if (d.managerVersion >= 2) {
    out.WriteU32(p.compositions);
    for (uint32_t i = 0; i < p.compositions; ++i) WriteStats(out, d, p.roleCounts);
  }
  if (d.managerVersion >= 3) {
    out.WriteU32(p.limitCount);
    for (uint32_t i = 0; i < p.limitCount; ++i) out.WriteI32(p.limit);
  }
  if (v >= 4) out.WriteI32(owner);
  if (v >= 5) out.WriteI32(owner);
  for (int i = 0; i < 4; ++i) out.WriteI32(-1);  // site, three regions
  out.WriteU32(0);                               // typed entries
  out.WriteU32(0);                               // units
  if (v >= 3) {
    out.WriteU32(0);
    out.WriteI32(owner);
  }
  if (v >= 8)
    for (int32_t w : {-1, -1, -1, -1, -1, -1, 0, 0}) out.WriteI32(w);
}

}  // namespace

std::vector<uint8_t> ComputerPlayersBlock(const ComputerPlayersBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(d.headerWord);
  out.WriteU32(uint32_t(d.profiles.size()));
  for (const SavedAIProfileDesc& p : d.profiles) {
    WriteText(out, p.fileName);
    WriteText(out, p.name);
    if (d.profileVersion >= 2) {
      out.WriteU32(p.id);
      out.WriteI32(p.difficulty);
      for (float a : p.alphas) out.WriteF32(a);
      out.WriteU8(p.usesBattleGear);
      out.WriteU8(p.usesHeroes);
    } else {
      // The old profile form has eleven words in place of the id, difficulty, alphas and flags.
      // They hold 0 to 10, so the descriptor's values for those fields have no effect in version
      // 1.
      for (int i = 0; i < 11; ++i) out.WriteU32(uint32_t(i));
    }
  }
  // A given count replaces only this word; the players in the list are still all written.
  out.WriteU32(d.playerCount >= 0 ? uint32_t(d.playerCount) : uint32_t(d.players.size()));
  for (const ComputerPlayerDesc& p : d.players) {
    out.WriteI32(p.key);
    WritePlayer(out, d, p);
  }
  out.WriteI32(d.cursor);
  out.WriteU32(d.lastUpdateTime);
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

// The block and its version words come from one descriptor, so changing a version later means
// writing the block again. The list, typed and waypoint versions go into the table only and do not
// alter the bytes written here.
void AddComputerPlayersBlock(SavedGameDesc& d, const ComputerPlayersBlockDesc& desc) {
  d.blocks[7] = ComputerPlayersBlock(desc);
  d.tableWords[50] = desc.playerVersion;
  d.tableWords[51] = desc.placementVersion;
  d.tableWords[53] = desc.mapVersion;
  d.tableWords[54] = desc.profileVersion;
  d.tableWords[55] = desc.listVersion;
  d.tableWords[58] = desc.partyVersion;
  d.tableWords[59] = desc.managerVersion;
  d.tableWords[61] = desc.orderMemberVersion;
  d.tableWords[63] = desc.economyVersion;
  d.tableWords[66] = desc.targetVersion;
  d.tableWords[69] = desc.statsVersion;
  d.tableWords[70] = desc.typedVersion;
  d.tableWords[72] = desc.waypointVersion;
}

}  // namespace kit

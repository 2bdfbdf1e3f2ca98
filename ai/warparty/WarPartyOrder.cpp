/*
 * Fills, resets and reads a single war-party record, whose three raw parameter words hold either a
 * position or a target. The type decides which reading applies, so it has to be set before the
 * setters are called: on a freshly reset record, type -1, they do nothing. Set then ties the
 * record to a party and leaves type and parameters alone.
 */
#include "ai/warparty/WarPartyOrder.h"

#include <bit>

#include "ai/AIPlayer.h"
#include "ai/warparty/WarParty.h"
#include "foundation/Z_Vector.h"

void WarPartyOrder::Reset() {
  // The pool index, action mark and generation stay as they are, since they belong to the pool
  // slot and not to one use of it.
  party = nullptr;
  player = -1;
  partyId = -1;
  queue = nullptr;
  type = -1;
  flagA = flagB = scripted = started = 0;
  issueTime = 0;
  params[0] = params[1] = params[2] = 0;
  radius = 0.0f;
}

void WarPartyOrder::Set(WarParty& p, uint8_t a, uint8_t b, uint8_t scriptedFlag, uint32_t now) {
  party = &p;
  queue = &p.queue;
  partyId = p.id;
  player = p.owner ? p.owner->playerIndex : -1;
  flagA = a;
  flagB = b;
  scripted = scriptedFlag;
  issueTime = now;
  started = 0;
}

bool WarPartyOrder::HasPosition() const {
  // The same number differs between the two tables: type 7 is guard position as an order but
  // attack unit as an action.
  if (isAction) return type == 1 || type == 2 || type == 3 || type == 5;
  return type == 1 || type == 2 || type == 3 || type == 7;
}

bool WarPartyOrder::HasTarget() const {
  if (isAction) return type == 4 || type == 7 || type == 8 || type == 9;
  return type == 6 || type == 9 || type == 10 || type == 11;
}

Z_Vector WarPartyOrder::GetPosition() const {
  if (!HasPosition()) return Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  return Z_Vector{std::bit_cast<float>(params[0]), std::bit_cast<float>(params[1]), std::bit_cast<float>(params[2]),
                  1.0f};
}

void WarPartyOrder::SetPosition(const Z_Vector& p) {
  if (!HasPosition()) return;
  params[0] = std::bit_cast<uint32_t>(p.x);
  params[1] = std::bit_cast<uint32_t>(p.y);
  params[2] = std::bit_cast<uint32_t>(p.z);
}

int32_t WarPartyOrder::GetTargetKind() const { return HasTarget() ? int32_t(params[0]) : -1; }
ObjectHandle WarPartyOrder::GetTargetHandle() const { return HasTarget() ? params[1] : object_handle::kNone; }

void WarPartyOrder::SetTarget(int32_t kind, ObjectHandle handle) {
  if (!HasTarget()) return;
  params[0] = uint32_t(kind);
  params[1] = handle;
}

float WarPartyOrder::GetRadius() const { return HasRadius() ? radius : 0.0f; }
void WarPartyOrder::SetRadius(float r) {
  if (HasRadius()) radius = r;
}

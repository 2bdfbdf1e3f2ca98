/*
 * Carries out a purchase in a fixed order: every check that can refuse comes first, then the
 * payment, the purchased mark and the optional switching on.
 */
#include "powers/BattleGearPurchase.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"

bool BattleGearPurchase::Buy(int32_t player, int32_t type, int32_t slotIndex) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p || !BattleGearManager::TypeRecord(type) || !BattleGearManager::CanAffordPurchase(type, player)) return false;
  if (BattleGearManager::CostsCount()) BattleGearManager::PayPurchase(type, player);
  // The set may still be too short for the type: with 10 bits, type 12 makes it grow before its
  // bit is set.
  if (p->purchasedBattleGear.BitCount() <= uint32_t(type))
    p->purchasedBattleGear.Resize(Player::kBattleGearTypeCount, false);
  p->purchasedBattleGear.Set(uint32_t(type), true);
  if (slotIndex == kNoSlot) return true;
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(slotIndex);
  if (slot && slot->gearType == type && slot->GetOwnerPlayer() == player && slot->GetTargetingKind() == 0 &&
      !slot->IsActive())
    slot->Activate();
  return true;
}

#pragma once
// A small world for map objects: a database of object types, variant sets,
// weapons and place-of-power records made with the kit, the footprint indexes
// sized for a 512-unit map, the object pool, and recorders installed for the
// services objects call.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "foundation/Z_Matrix.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "net/MultiplayerSession.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"

namespace objfix {

// Object types by role.
enum Type : int32_t {
  kRock = 0,          // plain, destroyable, armour 2, health 90
  kTree = 1,          // burnable, not destroyable by anyone
  kDeposit = 2,       // resource kind 0, 20 work slots, regrowth 5/s
  kCollapsible = 3,   // collapses with the blast weapon
  kMortal = 4,        // lives 2 s, no end gear
  kMortalGear = 5,    // lives 2 s, end gear 7
  kLimited = 6,       // one per player
  kLimitedKill = 7,   // one per player, kill oldest
  kVariant = 8,       // variant set 0
  kGated = 9,         // knowledge gated, selectable
  kCommon = 10,       // in the common index
  kNoFade = 11,       // fade-out 0 ms, health 0
  kEnemyOnly = 12,    // area damage from anyone, enemies only
  kRandomA = 13,      // random-placement candidate
  kAbsent = 14,       // no present record
  kPickable = 15,     // variant set 2: the picking model (id 7), burns, 4 work slots
  kGeared = 16,       // innate gear definition 0, use gear definition 1
  // The picking model again, without mesh picking: in the common index, as a
  // walkable deck, or as neither; and (variant set 3) without a skeleton.
  kCommonModelled = 17,
  kDeckModelled = 18,
  kPlainModelled = 19,
  kSkeletonless = 20,
  kTypeCount = 21
};
constexpr int32_t kBlast = 0;     // weapon: radius 10, falloff
constexpr int32_t kFlatBlast = 1;  // weapon: radius 10, no falloff
constexpr int32_t kFireWeapon = 2;
constexpr int32_t kPickingModel = 7;  // model id of the picking model in its archive
constexpr int32_t kSkeletonlessModel = 8;

inline void Recorded(std::vector<int32_t>& list, int32_t v) { list.push_back(v); }

class ObjectWorld : public ::testing::Test {
 public:
  static std::vector<int32_t> sounds, effects;
  static std::vector<float> shakes;
  static bool allInSight;

 protected:
  void SetUp() override {
    kit::KitDatabase db;
    // The tree and the pickable object catch fire and burn alike.
    auto Burnable = [](auto& r) {
      r.canBurn = 1;
      r.fireThreshold1 = 0.2f;
      r.fireThreshold2 = 0.5f;
      r.fireThreshold3 = 0.8f;
      r.fireMax = 10.0f;
    };
    for (int32_t t = 0; t < kTypeCount; ++t) {
      if (t == kAbsent) {
        db.AddAbsent<33>();
        continue;
      }
      auto& r = db.Add<33>();
      kit::SetObjectTypeIdsToNone(r);
      r.maxHealth = 90;
      r.armour = 2.0f;
      r.destroyableByAnyone = 1;
      r.fadeOutMs = 1000;
      r.indexCategory = 0;
      r.ownable = 1;
      r.areaDamageByAnyone = 1;
      r.radius = 1.0f;
      r.selectionRadius = 1.0f;
      switch (t) {
        case kTree:
          r.destroyableByAnyone = 0;
          Burnable(r);
          r.fireResistance = 1.0f;
          r.areaDamageByAnyone = 0;
          break;
        case kDeposit:
          r.resourceKind = 0;
          r.initialOre = 100.0f;
          r.maxOre = 500.0f;
          r.regrowthRate = 5.0f;
          r.regrowthRateAlt = 50.0f;
          r.gatherRate = 1.0f;
          r.gatherRateAlt = 2.0f;
          r.gatherCapacity = 10.0f;
          r.gatherCapacityAlt = 20.0f;
          r.workSlotCount = 20;
          r.indexCategory = 1;
          r.ownable = 0;
          r.selectionRadius = 6.0f;
          break;
        case kCollapsible:
          r.collapsible = 1;
          r.collapseWeapon = kBlast;
          r.collapseEffect = 4;
          r.collapseSound = 5;
          break;
        case kMortal: r.lifetimeSeconds = 2.0f; break;
        case kMortalGear:
          r.lifetimeSeconds = 2.0f;
          r.endOfLifeGear = 7;
          break;
        case kLimited: r.perPlayerLimit = 1; break;
        case kLimitedKill:
          r.perPlayerLimit = 1;
          r.killOldestAtLimit = 1;
          break;
        case kVariant: r.modelVariantSet = 0; break;
        case kGated:
          r.knowledgeGated = 1;
          r.selectable = 1;
          r.destroyableByAnyone = 0;
          break;
        case kCommon: r.commonIndex = 1; break;
        case kNoFade:
          r.fadeOutMs = 0;
          r.maxHealth = 0;
          break;
        case kEnemyOnly: r.enemyDamageOnly = 1; break;
        case kGeared:
          r.innateGear = 0;
          r.useGear = 1;
          break;
        case kRandomA: r.techniqueEffect1 = 1; break;
        case kPickable:
          r.modelVariantSet = 2;
          r.workSlotCount = 4;
          Burnable(r);
          r.selectable = 1;
          r.rayPick = 1;
          r.meshPicking = 1;
          // Seen through, down to 0.3, when it hides one of the local player's units.
          r.seeThroughTrigger = 1;
          r.seeThroughMinAlpha = 0.3f;
          break;
        case kCommonModelled:
        case kDeckModelled:
        case kPlainModelled:
          r.modelVariantSet = 2;
          r.rayPick = 1;
          r.commonIndex = t == kCommonModelled;
          r.walkableSurface = t == kDeckModelled;
          break;
        case kSkeletonless: r.modelVariantSet = 3; break;
        default: break;
      }
    }
    // Variant set 0: pairs (10, 3), (-1, 9), (11, 0), (12, -2); set 1 has no
    // weight; set 2 is the picking model, set 3 its skeleton-less copy.
    kit::SetVariantPairs(db.Add<62>(), {{10, 3}, {-1, 9}, {11, 0}, {12, -2}});
    kit::SetVariantPairs(db.Add<62>(), {{10, 0}});
    kit::SetVariantPairs(db.Add<62>(), {{kPickingModel, 1}});
    kit::SetVariantPairs(db.Add<62>(), {{kSkeletonlessModel, 1}});
    for (float falloff : {1.0f, 0.0f}) {
      auto& w = db.Add<29>();
      w.damage = 40.0f;
      w.areaRadius = 10.0f;
      w.areaFalloff = falloff != 0.0f;
    }
    auto& fire = db.Add<29>();
    fire.fireDamage = 3.0f;
    db.Add<109>().randomPlacement = 0;
    db.Add<109>().randomPlacement = 1;
    Database& d = Database::Instance();
    for (int t : {29, 33, 62, 109}) {
      const std::vector<uint8_t> bytes = db.TableBytes(t);
      ASSERT_TRUE(d.ReadTable(t, bytes.data(), bytes.size())) << t;
    }
    PlayerManager::DestroyPlayers();
    for (int p = 0; p < 4; ++p) {
      PlayerManager::SetupPlayer(p, Z_String(), 1)->active = 1;
      PlayerManager::players[p].team = p;  // everyone on a team of their own
    }
    PlayerManager::SetLocalPlayerIndex(0);
    MultiplayerSession::gameMode = 0;
    GameClock::Instance().gameTime = 1000;
    SynchronisedRandoms::Seed(1234);
    ASSERT_TRUE(SpatialIndexes::SizeForMap(512.0f, 512.0f));
    ObjectServices::Clear();
    ObjectServices& s = ObjectServices::Installed();
    sounds.clear();
    effects.clear();
    shakes.clear();
    allInSight = true;
    s.playSound = [](int32_t id, const Z_Vector*) -> uint32_t {
      sounds.push_back(id);
      return 1;
    };
    s.playEffect = [](int32_t id, const Z_Vector&) { effects.push_back(id); };
    s.shakeCamera = [](float strength) { shakes.push_back(strength); };
    s.isInLineOfSight = [](int32_t, float, float) { return allInSight; };
    ASSERT_TRUE(manager().Init());
  }

  void TearDown() override {
    manager().Shutdown();
    ObjectServices::Clear();
    SpatialIndexes::FreeAll();
    Database::Instance().Clear();
    PlayerManager::DestroyPlayers();
    GameClock::Instance().gameTime = 0;
  }

  static ObjectManager& manager() { return ObjectManager::Instance(); }

  static Z_Matrix At(float x, float y, float z = 0.0f) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
  }

  static Object* Make(int32_t type, float x = 100.0f, float y = 100.0f, int32_t player = 1) {
    return manager().CreateObject(type, player, At(x, y));
  }

  static void Tick(uint32_t ms = 100) {
    GameClock::Instance().gameTime += ms;
    manager().Update(GameClock::Instance().gameTime);
  }
};

inline std::vector<int32_t> ObjectWorld::sounds;
inline std::vector<int32_t> ObjectWorld::effects;
inline std::vector<float> ObjectWorld::shakes;
inline bool ObjectWorld::allInSight = true;

}  // namespace objfix

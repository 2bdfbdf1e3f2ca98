// Combat events that reach into models: a melee kill swaps the attacker's
// sub-models, and an object's event drops the units standing on its deck
// around one of its joints. Units come from the unit manager, models from a
// kit model served from memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "database/Database.h"
#include "effects/AnimationEventHooks.h"
#include "effects/AnimationEventTarget.h"
#include "effects/ToolScriptExecutor.h"
#include "game/CombatEventHandlers.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "tests/game/ObjectWorldFixture.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitModelFiles.h"
#include "units/Unit.h"
#include "units/UnitSuborder.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborderPool.h"

using namespace objfix;

namespace {

// Models of the event owners by handle.
std::map<uint32_t, Z_ModelInstance*> g_models;

Z_ModelInstance* ModelOf(uint32_t handle) {
  auto it = g_models.find(handle);
  return it == g_models.end() ? nullptr : it->second;
}

bool TransformOf(uint32_t handle, Z_Matrix& out) {
  const SceneObject* o = FindObjectByHandle(handle);
  if (!o) return false;
  out.Identity();
  out.m[3][0] = o->position.x;
  out.m[3][1] = o->position.y;
  out.m[3][2] = o->position.z;
  return true;
}

// The fixture's parent model with four sub-models flagged 0, 1, 2 and 3.
constexpr uint32_t kSubFlags[4] = {0, 1, 2, 3};

class CombatEventModels : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    kit::KitDatabase weapons;
    auto& w = weapons.Add<29>();
    w.damage = 10.0f;
    w.maxRange = 2.0f;
    const std::vector<uint8_t> bytes = weapons.TableBytes(29);
    ASSERT_TRUE(Database::Instance().ReadTable(29, bytes.data(), bytes.size()));
    kit::KitDatabase types;
    auto& soldier = types.Add<24>();
    soldier.maxHealth = 100;
    soldier.moveSpeed = 0.004f;
    soldier.innateGear = -1;
    soldier.meleeWeapon = 0;
    soldier.missileWeapon = -1;
    soldier.baseValue = -1;
    soldier.revealBitA1 = soldier.revealBitA2 = soldier.revealBitB1 = soldier.revealBitB2 = -1;
    soldier.battleGear0 = soldier.battleGear1 = soldier.battleGear2 = soldier.battleGear3 = -1;
    soldier.populationCost = 1;
    const std::vector<uint8_t> rows = types.TableBytes(24);
    ASSERT_TRUE(Database::Instance().ReadTable(24, rows.data(), rows.size()));
    UnitServices::Reset();
    UnitManagerServices::Reset();
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    CombatEventHandlers::Register();
    ASSERT_TRUE(ToolScriptExecutor::Init());
    AnimationEventHooks hooks;
    hooks.modelOf = ModelOf;
    hooks.objectTransform = TransformOf;
    AnimationEventHooks::Install(hooks);

    Z_ModelData parent = modelfix::Parent();
    Z_SubModelAttachment sub = parent.subModels[0];
    parent.subModels.clear();
    for (uint32_t flags : kSubFlags) {
      sub.head.mask1 = flags;
      parent.subModels.push_back(sub);
    }
    models_.source.paths[u"parent.zmd"] = kit::WriteModel(parent);
  }
  void TearDown() override {
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) n->value->SetModel(nullptr);
    g_models.clear();
    AnimationEventHooks::Uninstall();
    ToolScriptExecutor::Shutdown();
    ToolScriptExecutor::ClearRegisteredHandlers();
    WalkableSurfaceManager::Reset();
    UnitManager::Shutdown();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    ObjectWorld::TearDown();
  }
  static Unit* Soldier(int32_t owner, float x, float y) {
    return UnitManager::CreateUnit(At(x, y), owner, 0, 1.0f, UnitManager::kAnySlot, true,
                                   false);
  }
  static void Send(uint32_t slot, uint32_t owner, uint32_t word, const void* next) {
    uint8_t bytes[12] = {uint8_t(slot)};
    std::memcpy(bytes + 4, &word, 4);
    std::memcpy(bytes + 8, next, 4);
    ToolScriptExecutor::Dispatch(bytes, sizeof bytes, owner);
  }

  modelfix::World models_;
};

// A strike that kills shows the attacker's sub-models flagged 2 and hides
// those flagged 1 (a model flagged both ends hidden); a strike that only
// wounds switches nothing, and neither does the victim's model.
TEST_F(CombatEventModels, AMeleeKillSwapsTheAttackersSubModels) {
  Z_ModelInstance attackerModel, victimModel;
  ASSERT_TRUE(models_.Make(attackerModel));
  ASSERT_TRUE(models_.Make(victimModel));
  ASSERT_EQ(attackerModel.GetSubModelCount(), 4u);
  Unit* attacker = Soldier(1, 100, 100);
  Unit* victim = Soldier(2, 101, 100);
  ASSERT_NE(attacker, nullptr);
  ASSERT_NE(victim, nullptr);
  attacker->SetModel(&attackerModel);
  victim->SetModel(&victimModel);
  g_models[attacker->GetHandle()] = &attackerModel;
  g_models[victim->GetHandle()] = &victimModel;
  // The kill's sub-models start hidden, the others shown.
  for (Z_ModelInstance* m : {&attackerModel, &victimModel})
    for (uint32_t i = 0; i < 4; ++i) m->SetSubModelVisible(false, i, (kSubFlags[i] & 2) == 0, false);

  UnitSuborder* strike = UnitSuborderPool::Take();
  ASSERT_NE(strike, nullptr);
  strike->type = UnitSuborder::kStrikeUnit;
  strike->Init(attacker, 0, 0, 0, 0);
  strike->SetDataUnitID(victim->GetHandle());
  attacker->orderController.PushSuborderFront(strike);
  const uint32_t bone = 1;
  auto visible = [](const Z_ModelInstance& m) {
    std::vector<bool> v;
    for (uint32_t i = 0; i < 4; ++i) v.push_back(m.IsSubModelVisible(i));
    return v;
  };
  const std::vector<bool> before{true, true, false, false};

  victim->SetHealth(50.0f);
  attacker->firstHit = 1;  // a whole second's damage
  Send(CombatEventHandlers::kMeleeStrike, attacker->GetHandle(), 0, &bone);
  ASSERT_LT(victim->GetHealth(), 50.0f) << "the strike landed";
  ASSERT_GT(victim->GetHealth(), 0.0f);
  EXPECT_EQ(visible(attackerModel), before) << "a wound switches nothing";

  victim->SetHealth(1.0f);
  attacker->firstHit = 1;
  Send(CombatEventHandlers::kMeleeStrike, attacker->GetHandle(), 0, &bone);
  ASSERT_LE(victim->GetHealth(), 0.0f);
  EXPECT_EQ(visible(attackerModel), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(visible(victimModel), before);
}

// An object's event drops the units on its own deck within the radius of the
// joint it names (not of the object's origin); units on another deck, beyond
// the radius or already dead stay, and a joint the model lacks drops nobody.
TEST_F(CombatEventModels, AnObjectsEventDropsItsDecksUnitsAroundAJoint) {
  Object* bridge = Make(kRock, 100.0f, 100.0f);
  Object* other = Make(kRock, 140.0f, 100.0f);
  ASSERT_NE(bridge, nullptr);
  ASSERT_NE(other, nullptr);
  Z_ModelInstance model;
  ASSERT_TRUE(models_.Make(model));
  g_models[bridge->GetHandle()] = &model;
  WalkableSurfaceSet* deck = WalkableSurfaceManager::CreateSet();
  WalkableSurfaceSet* otherDeck = WalkableSurfaceManager::CreateSet();
  ASSERT_NE(deck, nullptr);
  ASSERT_NE(otherDeck, nullptr);
  deck->ownerHandle = bridge->GetHandle();
  otherDeck->ownerHandle = other->GetHandle();

  constexpr uint32_t kJoint = 1;
  Z_Vector joint{};
  ASSERT_TRUE(AnimationEventTarget::BonePosition(bridge->GetHandle(), kJoint, joint));
  ASSERT_GT(std::abs(joint.y - 100.0f), 0.5f) << "the joint stands off the object's origin";
  const float radius = 2.0f;
  const float away = joint.y > 100.0f ? 1.0f : -1.0f;  // from the origin towards the joint and on
  struct Standing {
    float dy;
    uint32_t surface;
    bool dead, dropped;
  };
  const Standing cases[] = {
      {away * 1.5f, bridge->GetHandle(), false, true},     // near the joint, farther from the origin
      {away * radius, bridge->GetHandle(), false, true},   // on the radius
      {-away * 2.5f, bridge->GetHandle(), false, false},   // beyond the joint's radius, near the origin
      {0.0f, other->GetHandle(), false, false},            // at the joint on another deck
      {away * 0.5f, bridge->GetHandle(), true, false},     // dead
  };
  std::vector<Unit*> standing;
  for (const Standing& c : cases) {
    Unit* u = Soldier(1, joint.x, joint.y + c.dy);
    ASSERT_NE(u, nullptr);
    u->onWalkableSurface = 1;
    u->walkableSurface = c.surface;
    u->groundFollow = 0;
    if (c.dead) u->SetDeadOrDying(true);
    standing.push_back(u);
  }
  auto on = [&] {
    std::vector<int> v;
    for (const Unit* u : standing) v.push_back(u->onWalkableSurface);
    return v;
  };
  const std::vector<int> all(standing.size(), 1);

  // A joint beyond the model's bones, and a unit's event, drop nobody.
  const uint32_t missingJoint = model.GetBoneCount();
  Send(CombatEventHandlers::kDropUnitsOffSurface, bridge->GetHandle(), missingJoint, &radius);
  Send(CombatEventHandlers::kDropUnitsOffSurface, standing[0]->GetHandle(), kJoint, &radius);
  EXPECT_EQ(on(), all);

  Send(CombatEventHandlers::kDropUnitsOffSurface, bridge->GetHandle(), kJoint, &radius);
  std::vector<int> expected;
  for (const Standing& c : cases) expected.push_back(c.dropped ? 0 : 1);
  EXPECT_EQ(on(), expected);
  EXPECT_EQ(standing[0]->groundFollow, 1) << "a dropped unit follows the ground again";
  manager().DeleteObject(other);
  manager().DeleteObject(bridge);
}

}  // namespace

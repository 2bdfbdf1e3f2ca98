#include <initializer_list>
#include <string>
#include <vector>

#include "tests/units/UnitTickFixture.h"

namespace {

using Push = UnitTickServices::Push;

std::vector<int32_t> g_ran;
std::vector<std::string> g_fatal;

// Adds queue-building helpers to the tick fixture. The two record lists outlive a single test, so
// SetUp empties them.
class UnitDispatchTest : public UnitTickTest {
 protected:
  void SetUp() override {
    UnitTickTest::SetUp();
    g_ran.clear();
    g_fatal.clear();
    // This handler only records the text and returns, so execution goes on after a fatal report
    // and one test can collect several in a row.
    UnitOrder::SetFatalHandler([](const char* text, const char*, const char*, int) { g_fatal.emplace_back(text); });
  }
  // Adds suborders behind those already queued, so the list reads in running order: {6, 4} means 6
  // is at the front and 4 follows.
  static void Append(Unit* u, std::initializer_list<int32_t> types) {
    for (int32_t t : types) u->orderController.suborders.Add(Suborder(u, t));
  }
  // Puts an order on top of whatever the unit already has; the order a new unit starts with stays
  // underneath. The type is set before Init, and the record is returned so that a test can fill in
  // its data or process it.
  static UnitOrder* FrontOrder(Unit* u, int32_t type, uint8_t run = 0) {
    UnitOrder* o = UnitOrderPool::Take();
    o->type = type;
    o->Init(u, 0, run, 0);
    u->orderController.PushOrderFront(o);
    return o;
  }
  // Builds an order that is on no queue yet, for passing to ReplaceOrders.
  static UnitOrder* Loose(Unit* u, int32_t type, uint8_t run) {
    UnitOrder* o = UnitOrderPool::Take();
    o->type = type;
    o->Init(u, 0, run, 0);
    return o;
  }
};

// Handlers that finish at once, in place of the types' own.
void FinishAtOnce(UnitSuborder& s) {
  // The type is noted before the removal, because a removed record goes back to the pool and may
  // be handed out again.
  g_ran.push_back(s.type);
  s.controller->RemoveSuborder(&s);
}

TEST_F(UnitDispatchTest, SuborderHandlersRunUpToTwelveATickAndNeverOneTypeTwiceInARow) {
  UnitTickServices::Get().suborderHandlerStandIn = FinishAtOnce;
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;

  // Neighbouring types differ, so nothing stops the run before the list is empty.
  Append(u, {30, 29, 30, 29, 30});
  c.RunSuborders();
  EXPECT_EQ(g_ran, (std::vector<int32_t>{30, 29, 30, 29, 30})) << "all in one tick";
  EXPECT_TRUE(c.Suborders().IsEmpty());

  g_ran.clear();
  // With two equal types side by side, the second has to wait. The list of runs is not cleared
  // between the two calls, so the later check sees both entries.
  Append(u, {30, 30});
  c.RunSuborders();
  EXPECT_EQ(g_ran, (std::vector<int32_t>{30}));
  c.RunSuborders();
  EXPECT_EQ(g_ran, (std::vector<int32_t>{30, 30})) << "the second on the next tick";

  g_ran.clear();
  // Queues 14 suborders of alternating type: the limit of 12 stops the tick, which leaves 14 - 12
  // = 2.
  for (int i = 0; i < 7; ++i) Append(u, {30, 29});
  c.RunSuborders();
  EXPECT_EQ(g_ran.size(), 12u);
  EXPECT_EQ(c.Suborders().Count(), 2u);

  // A handler that does not finish runs once and keeps its place.
  c.DiscardSuborders();
  g_ran.clear();
  UnitTickServices::Get().suborderHandlerStandIn = [](UnitSuborder& s) { g_ran.push_back(s.type); };
  Append(u, {30, 29});
  c.RunSuborders();
  EXPECT_EQ(g_ran, (std::vector<int32_t>{30}));
  EXPECT_EQ(c.GetFrontSuborder()->started, 1);
}

// The cargo rule: whether a worker with food (harvest) or ore (supplies)
// drops it when an order or suborder runs.
TEST_F(UnitDispatchTest, AWorkerDropsItsCargoOnlyWhenSentAwayFromIt) {
  // One row of the cargo table. With suborder -1 the order itself is processed; otherwise the
  // order only forms the background and the suborder is run.
  struct Case {
    const char* what;
    bool ore;
    int32_t frontOrder;   // the order at the front (X itself for an order)
    int32_t suborder;     // -1: X is the order
    uint8_t run;
    int32_t state;
    bool dropped;
  };
  // Neighbouring rows differ in little, to show what decides. Order 9 drops food when processed,
  // yet idle suborder 0 beneath that same order keeps it. Ore is dropped on 13 and kept on 14,
  // while food is the other way round.
  const Case cases[] = {
      {"food kept on a move", false, 4, -1, 0, 0, false},
      {"food dropped on an attack", false, 9, -1, 0, 0, true},
      {"food dropped on a running move", false, 4, -1, 1, 0, true},
      {"food kept on idle", false, 0, -1, 0, 0, false},
      {"food kept on a group move", false, 29, -1, 0, 0, false},
      {"ore dropped on harvest", true, 13, -1, 0, 0, true},
      {"food kept on harvest", false, 13, -1, 0, 0, false},
      {"food dropped on mining", false, 14, -1, 0, 0, true},
      {"ore kept on mining", true, 14, -1, 0, 0, false},
      {"a passive unit keeps it", false, 9, -1, 0, 1, false},
      {"food kept walking in formation", false, 4, 25, 0, 0, false},
      {"food kept standing idle", false, 9, 0, 0, 0, false},
      {"food dropped engaging", false, 4, 6, 0, 0, true},
      {"food dropped on a running walk", false, 4, 4, 1, 0, true},
      {"ore dropped engaging while harvesting", true, 13, 25, 0, 0, true},
      {"a passive unit's suborder keeps it", false, 4, 6, 0, 1, false},
  };
  for (const Case& c : cases) {
    UnitManager::LevelInit();
    g_tick.cargoDrops = 0;
    Unit* w = Create(kWorker, 1);
    // Exactly one kind of cargo is above zero, so after a drop both carrying tests must be false.
    w->carriedHarvest = c.ore ? 0.0f : 5.0f;
    w->carriedSupplies = c.ore ? 3.0f : 0.0f;
    w->orderController.state = c.state;
    // When a suborder is under test the order gets run 0, so the run flag can only act through the
    // suborder.
    UnitOrder* o = FrontOrder(w, c.frontOrder, c.suborder == -1 ? c.run : 0);
    if (c.suborder == -1) {
      o->Process();
    } else {
      Append(w, {c.suborder});
      UnitSuborder* s = w->orderController.GetFrontSuborder();
      s->run = c.run;
      s->Run();
    }
    EXPECT_EQ(g_tick.cargoDrops, c.dropped ? 1 : 0) << c.what;
    EXPECT_EQ(w->IsCarryingHarvest() || w->IsCarryingMinedSupplies(), !c.dropped) << c.what;
  }
  // An order is judged as the front order even when its step has just taken
  // it off the queue.
  UnitManager::LevelInit();
  g_tick.cargoDrops = 0;
  Unit* w = Create(kWorker, 1);
  w->carriedHarvest = 5.0f;
  // The step pops its own order, so the harvest is no longer at the front when Process goes on
  // after the step.
  UnitTickServices::Get().orderStepStandIn = [](UnitOrder& o) { o.controller->PopFrontOrder(false); };
  FrontOrder(w, 13)->Process();
  EXPECT_EQ(g_tick.cargoDrops, 0) << "food kept by a harvest that has just finished";
}

// Replacing an order: a running replacement of another type sends the
// worker off without its cargo.
TEST_F(UnitDispatchTest, TheReplacementTestDropsCargoForARunningOrderOfAnotherType) {
  struct Case {
    int32_t cancelled, replacement;
    uint8_t run;
    bool dropped;
  };
  // The pair 4 by 9 appears with run 1 and run 0 to single out the run flag, and 4 by 4 shows that
  // an equal type keeps the cargo even when running.
  const Case cases[] = {{4, 9, 1, true}, {4, 4, 1, false}, {4, 9, 0, false}, {13, 4, 1, true}, {14, 9, 1, true}};
  for (const Case& c : cases) {
    UnitManager::LevelInit();
    g_tick.cargoDrops = 0;
    Unit* w = Create(kWorker, 1);
    w->carriedHarvest = 5.0f;
    FrontOrder(w, c.cancelled);
    // Only the replacement is tested and the new order is not processed. That is why 4 by 9
    // without running expects no drop, although processing an attack order would cause one.
    ASSERT_TRUE(w->orderController.ReplaceOrders(Loose(w, c.replacement, c.run)));
    EXPECT_EQ(g_tick.cargoDrops, c.dropped ? 1 : 0) << c.cancelled << " by " << c.replacement << " run " << int(c.run);
    EXPECT_EQ(w->orderController.GetFrontOrderType(), c.replacement);
  }
}

TEST_F(UnitDispatchTest, AnIdleUnitEngagesAnEnemyAndWalksBackAfterwardsAGuardDoesNot) {
  Unit* enemy = Create(kSoldier, 2, 110.0f);
  g_tick.target = enemy->handle;

  Unit* idle = Create(kSoldier, 1);
  // Asks for a search at once, so the result does not depend on the unit's phase. The search uses
  // the request up, as the check for 0 below shows, so it has to be set again before another
  // Process.
  idle->searchNowFlag = 1;
  idle->orderController.GetFrontOrder()->Process();
  EXPECT_EQ(SuborderTypes(idle), (std::vector<int32_t>{6, 4}));
  EXPECT_EQ(idle->orderController.GetFrontSuborder()->GetDataUnitID(), enemy->handle);
  EXPECT_EQ(idle->AlarmRaisedAgainst(), enemy->handle);
  EXPECT_EQ(idle->searchNowFlag, 0);

  Unit* guard = Create(kSoldier, 1);
  // The guard order has its own spot to return to, so only the engagement 6 is queued, without the
  // walk 4 that the idle unit gets behind it.
  UnitOrder* o = FrontOrder(guard, 3);
  o->SetDataX(100.0f);
  o->SetDataY(100.0f);
  guard->searchNowFlag = 1;
  o->Process();
  EXPECT_EQ(SuborderTypes(guard), (std::vector<int32_t>{6}));

  // Already on its way to that enemy: nothing more.
  g_tick.pushes.clear();
  for (Unit* u : {idle, guard}) {
    u->searchNowFlag = 1;
    u->orderController.GetFrontOrder()->Process();
  }
  EXPECT_TRUE(g_tick.pushes.empty());
  guard->orderController.DiscardSuborders();
  Append(guard, {4, 12});
  // The enemy is named on the second suborder, the strike, and not on the walk in front. The
  // search must therefore look past the front suborder to see that this enemy is already being
  // dealt with.
  guard->orderController.GetSuborderAfter(guard->orderController.GetFrontSuborder())->SetDataUnitID(enemy->handle);
  guard->searchNowFlag = 1;
  o->Process();
  EXPECT_TRUE(g_tick.pushes.empty()) << "walking to the spot before striking it";
}

// When the automatic search runs: once every five ticks by the unit's phase,
// or at once on request; never for passive or holding units, nor for orders
// that must not be interrupted.
TEST_F(UnitDispatchTest, TheAutomaticSearchRunsByPhaseAndNeverForPassiveOrHoldingUnits) {
  struct Case {
    int32_t state, order;
    bool searchNow, inPhase;
    int searches;
  };
  // The first three rows separate the two triggers: in phase without a request, neither, and a
  // request out of phase. The remaining rows have both triggers and still expect no search, so the
  // state or the order alone must prevent it.
  const Case cases[] = {{0, 0, false, true, 1},  {0, 0, false, false, 0}, {0, 0, true, false, 1},
                        {1, 0, true, true, 0},   {7, 0, true, true, 0},   {0, 1, true, true, 0},
                        {0, 13, true, true, 0},  {0, 2, true, true, 0}};
  for (const Case& c : cases) {
    UnitManager::LevelInit();
    g_tick.searches = 0;
    Unit* u = Create(kSoldier, 1);
    u->orderController.state = c.state;
    UnitOrder* o = c.order == 0 ? u->orderController.GetFrontOrder() : FrontOrder(u, c.order);
    if (c.order == 2) o->SetDataBaseObjectID(object_handle::kNone);  // guarding nothing that stands
    u->searchNowFlag = c.searchNow ? 1 : 0;
    // A unit is in phase when its value equals the counter modulo 5. With a counter of 4, the
    // in-phase unit gets 4 and the other gets (4 + 1) % 5 = 0.
    u->phase[0] = (UnitManager::PhaseCounter(0) + (c.inPhase ? 0 : 1)) % 5;
    o->Process();
    EXPECT_EQ(g_tick.searches, c.searches) << c.state << " " << c.order << " " << c.searchNow << c.inPhase;
  }
}

TEST_F(UnitDispatchTest, BuildingTargetsAndWoundedAlliesGetTheirOwnSuborders) {
  g_tick.target = 0x00200001u;  // a building handle
  g_tick.targetIsBuilding = true;
  Unit* u = Create(kSoldier, 1);
  u->searchNowFlag = 1;
  u->orderController.GetFrontOrder()->Process();
  EXPECT_EQ(SuborderTypes(u), (std::vector<int32_t>{9}));
  Unit* attacker = Create(kSoldier, 1);
  // The order's own target is 0 while the search would still offer the building, so an empty
  // suborder list shows that the offer was not taken.
  FrontOrder(attacker, 9)->SetDataUnitID(0);
  attacker->searchNowFlag = 1;
  attacker->orderController.GetFrontOrder()->Process();
  EXPECT_TRUE(SuborderTypes(attacker).empty()) << "an attack order keeps to its own target";

  // A healer tends the wounded every tick, walking back when it was idle.
  g_tick.target = 0xFFFFFFFFu;
  // Static, so that the lambda below can read it without a capture.
  static uint32_t patient;
  patient = Create(kSoldier, 1, 105.0f)->handle;
  UnitTickServices::Get().findHealTarget = [](Unit&, uint32_t& p) {
    p = patient;
    return true;
  };
  Unit* healer = Create(kSoldier, 1);
  healer->healerOverride = 1;
  // The healer is put out of phase and makes no search request, so tending cannot depend on
  // either.
  healer->phase[0] = (UnitManager::PhaseCounter(0) + 1) % 5;
  healer->orderController.GetFrontOrder()->Process();
  EXPECT_EQ(SuborderTypes(healer), (std::vector<int32_t>{22, 4}));
  healer->orderController.GetFrontOrder()->Process();
  EXPECT_EQ(SuborderTypes(healer), (std::vector<int32_t>{22, 4})) << "already tending that patient";
}

// The innate gear is used on enemies nearby once every five ticks, and not
// before the game clock's first second.
TEST_F(UnitDispatchTest, ACreatureUsesItsInnateGearOnlyAfterTheFirstSecond) {
  UnitTickServices& t = UnitTickServices::Get();
  // Static for the same reason as the patient above: the gear lambda reads it when called, so each
  // case can change it after the lambda is installed.
  static bool dies;
  t.innateGear = [](int32_t, UnitTickServices::InnateGear& g) {
    g.automaticUse = true;
    g.radius = 30.0f;
    g.dieWhenHurt = dies;
    return true;
  };
  t.findInnateTarget = [](Unit&, float, Z_Vector& at) {
    at = Z_Vector{120.0f, 100.0f, 0.0f, 1.0f};
    return true;
  };
  t.startle = [](Unit&, const Z_Vector& from) { g_tick.calls.push_back("startled " + std::to_string(int(from.x))); };
  struct Case {
    uint32_t now;
    bool dieWhenHurt, inPhase;
    const char* expected;
  };
  // 999 and 1000 fix the boundary: the gear already works at exactly 1000. The 5000 row shows that
  // a late clock does not replace being in phase.
  const Case cases[] = {{999, false, true, "-"},      {1000, false, true, "startled 120"},
                        {1000, false, false, "-"},    {1000, true, true, "killed"},
                        {5000, true, false, "-"}};
  for (const Case& c : cases) {
    UnitManager::LevelInit();
    g_tick.calls.clear();
    g_world.now = c.now;
    dies = c.dieWhenHurt;
    Unit* u = Create(kCreature, 1);
    u->phase[0] = (UnitManager::PhaseCounter(0) + (c.inPhase ? 0 : 1)) % 5;
    // The request is set on purpose, so the zero searches checked below are not merely due to
    // nobody asking.
    u->searchNowFlag = 1;
    u->orderController.GetFrontOrder()->Process();
    // Death is looked at first, then the first recorded call; "-" stands for neither.
    const std::string what = u->IsDeadOrDying() ? "killed" : g_tick.calls.empty() ? "-" : g_tick.calls[0];
    EXPECT_EQ(what, c.expected) << c.now << " " << c.dieWhenHurt << c.inPhase;
    EXPECT_EQ(g_tick.searches, 0) << "a creature never searches for fights";
  }
}

TEST_F(UnitDispatchTest, InvalidTypesEndInTheFatalTextsAndValidOnesNeverDo) {
  Unit* u = Create(kSoldier, 1);
  for (int32_t type = 0; type < UnitOrder::kTypeCount; ++type) {
    FrontOrder(u, type)->Process();
    // A step may have ended its order or issued another: pop down to Idle.
    while (u->orderController.orders.Count() > 1) u->orderController.PopFrontOrder(true);
    u->orderController.DiscardSuborders();
  }
  for (int32_t type = 0; type < UnitSuborder::kTypeCount; ++type) {
    // Type 3 lies within the range but counts as unknown, so it is left out here and tested with
    // the invalid types below.
    if (type == 3) continue;
    Append(u, {type});
    u->orderController.GetFrontSuborder()->Run();
    // A handler may have finished its suborder already.
    if (UnitSuborder* s = u->orderController.GetFrontSuborder()) s->OnFinish();
    u->orderController.DiscardSuborders();
  }
  // The message is evaluated only when the check fails, and then the list has at least one entry,
  // so front() is valid.
  EXPECT_TRUE(g_fatal.empty()) << g_fatal.front();

  UnitOrder* bad = FrontOrder(u, 35);
  bad->Process();
  bad->OnFinish();
  bad->OnCancel(nullptr);
  u->orderController.orders.RemoveHead();
  for (int32_t type : {3, 34}) {
    Append(u, {type});
    UnitSuborder* s = u->orderController.GetFrontSuborder();
    s->Run();
    s->OnCancel();
    s->OnFinish();
    u->orderController.DiscardSuborders();
  }
  const std::string order = "Unknown order type!", suborder = "Unknown Suborder type!";
  // The order gives three equal texts. Each bad suborder gives its own text from Run, then the
  // order text from OnCancel and from OnFinish: 3 + 2 * 3 = 9. An exact match also shows that the
  // removals in between report nothing.
  EXPECT_EQ(g_fatal, (std::vector<std::string>{order, order, order, suborder, order, order, suborder, order, order}));
}

// A step that removes its own record and pushes a new one may get the same
// record back from a nearly empty pool: the new one must start unmarked.
TEST_F(UnitDispatchTest, StartedNeverLandsOnARecordReusedWithinTheStep) {
  Unit* u = Create(kSoldier, 1);
  Append(u, {30});
  UnitSuborder* first = u->orderController.GetFrontSuborder();
  UnitOrder* order = FrontOrder(u, 25);
  // Both pools are drained until Take returns null. The only free record is then the one a step
  // gives back, so the next Take must return that same record.
  std::vector<UnitSuborder*> heldSuborders;
  std::vector<UnitOrder*> heldOrders;
  while (UnitSuborder* s = UnitSuborderPool::Take()) heldSuborders.push_back(s);
  while (UnitOrder* o = UnitOrderPool::Take()) heldOrders.push_back(o);

  UnitTickServices& t = UnitTickServices::Get();
  t.suborderHandlerStandIn = [](UnitSuborder& s) {
    // Only an unstarted suborder replaces itself. The replacement has type 30 again, so it cannot
    // run in the same tick and must still be unstarted afterwards.
    if (s.started) return;
    Unit* owner = s.unit;
    owner->orderController.RemoveSuborder(&s);
    UnitSuborder* again = UnitSuborderPool::Take();
    again->type = 30;
    again->Init(owner, 0, 0, 0, 0);
    owner->orderController.PushSuborderFront(again);
  };
  t.orderStepStandIn = [](UnitOrder& o) {
    // Limits the swap to the original order; the replacement of type 6 passes through untouched.
    if (o.type != 25 || o.started) return;
    // The owner is read before the pop, since the record is about to be released and initialised
    // again.
    Unit* owner = o.unit;
    owner->orderController.PopFrontOrder(false);
    UnitOrder* again = UnitOrderPool::Take();
    again->type = 6;
    again->Init(owner, 0, 0, 0);
    owner->orderController.PushOrderFront(again);
  };
  u->orderController.RunOrders();
  // Without the same address the checks on started would prove nothing, so the test stops here if
  // the record was not reused.
  ASSERT_EQ(u->orderController.GetFrontOrder(), order) << "the same record, handed out again";
  EXPECT_EQ(order->type, 6);
  EXPECT_EQ(order->started, 0);
  ASSERT_EQ(u->orderController.GetFrontSuborder(), first);
  EXPECT_EQ(first->started, 0);
  // Its own run marks it.
  t.orderStepStandIn = nullptr;
  u->orderController.RunOrders();
  EXPECT_EQ(order->started, 1);

  // Returns the drained records so that the shared pools can serve again.
  for (UnitSuborder* s : heldSuborders) UnitSuborderPool::Release(s);
  for (UnitOrder* o : heldOrders) UnitOrderPool::Release(o);
}

}  // namespace

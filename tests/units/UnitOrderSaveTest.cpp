// A unit's order controller in a saved game: every order and suborder type
// back into its own pool slot, the older record forms, and every damaged
// form refused before anything changes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGameContinuity.h"
#include "save/SavedUnitOrders.h"
#include "scene/ObjectHandle.h"
#include "tests/units/UnitOrderFixture.h"
#include "tools/kit/KitUnitOrders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Building types 0..2 have records, 3 has none.
constexpr uint32_t kBuildingWithRecord = 2;
constexpr uint32_t kBuildingWithoutRecord = 3;
constexpr uint32_t kGear = 5;

// The shift binds tighter than the OR, so the kind sits above kKindShift and the slot below it.
// The slot is not masked, so a value too large for its bits would spill into the kind.
uint32_t Handle(uint32_t kind, uint32_t slot) { return kind << object_handle::kKindShift | slot; }
// Records hold members as raw 32-bit words, so a float is passed by its bit pattern: 1.0f becomes
// 0x3F800000, not 1. This also carries NaN and infinity unchanged into the damaged records.
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

// The data words each type's members live in, told apart from the engine's
// own table: orders, then suborders. Special words get values their checks
// accept; every other word is a plain number.
struct Words {
  std::vector<int> words;
};
// Row n belongs to order type n and lists the indices into UnitOrder::data that the type uses, so
// a new type needs its row at the matching position. Rows differ from the stored word count where
// the loader drops a word: type 2 is stored with three words but has only 0 and 1 here.
const std::vector<Words>& OrderWords() {
  static const std::vector<Words> w = {
      {{}}, {{}}, {{0, 1}}, {{0, 1, 2}}, {{0, 1, 2}}, {{0, 1, 2, 3}}, {{0, 1}}, {{0}}, {{0}}, {{0, 1, 2, 3}},
      {{0, 1, 2}}, {{0}}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {{0, 1, 2}}, {{0, 1, 2, 3, 4}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {{0}}, {{0, 1, 2, 3}}, {{}}, {{0}}, {{0}}, {{0, 1, 2}}, {{0}}, {{0}},
      {{0, 1}}, {{0, 1}}, {{0, 1}}, {{0, 1, 2, 3}}, {{0}}, {{0, 1, 2}}, {{}}, {{0}}, {{0}}, {{0, 1, 2}},
      {{0, 1, 2}}};
  return w;
}
// Laid out like OrderWords, with one row for each suborder type from 0 to 33. Row 3 is an empty
// placeholder for the unused type, and keeps the later rows at their own indices.
const std::vector<Words>& SuborderWords() {
  static const std::vector<Words> w = {
      {{}}, {{}}, {{0, 1}}, {{}}, {{0, 1, 2}}, {{0, 1, 2, 3, 4}}, {{0, 1, 2, 3}}, {{0, 1, 2, 3}}, {{0}}, {{0}},
      {{0, 1, 2, 3}}, {{0, 1, 2, 3}}, {{0}}, {{0, 1, 2}}, {{0, 1, 2}}, {{}}, {{0}}, {{0, 1, 2, 3, 4, 5, 6, 7}},
      {{0, 1, 2, 3}}, {{0, 1, 2, 3, 4, 5, 6}}, {{0}}, {{0}}, {{0}}, {{0, 1, 2, 3, 4}}, {{0, 1, 2, 3, 4, 5, 6}},
      {{0, 1, 2}}, {{0, 1}}, {{0, 1, 2, 3}}, {{0, 1, 2}}, {{0, 1, 2, 3}}, {{0, 1, 2}}, {{0, 1, 2}},
      {{0, 1, 2, 3}}, {{0, 1, 2}}};
  return w;
}

// Gives each word a number built from its type and index, so a word restored into the wrong place
// shows up in the dump: type 4, word 2 holds 0x100 + 0x40 + 2 = 0x142. Read as floats, such small
// bit patterns are tiny but finite, so they pass the finiteness checks. The type must be a valid
// index into OrderWords.
void FillOrder(UnitOrder& o, int32_t type) {
  for (int w : OrderWords()[type].words) o.data[w] = 0x100u + uint32_t(type) * 16 + uint32_t(w);
  // The assignments from here on overwrite what the loop wrote, so they have to stay after it. For
  // type 22 the loop leaves 0x260 (608) in word 0, while a gear type of 61 is already refused.
  if (type == 2) o.data[0] = 1;
  if (type == 12) o.data[2] = kBuildingWithRecord;
  if (type >= 22 && type <= 27) o.data[0] = kGear;
  if (type == 17) o.data[3] = 0;  // a stored Flag1 of 0 stays 0
}
// Works like FillOrder from a base of 0x300, again replacing the checked words after the loop.
// Type 19, word 6 becomes 0x300 + 0x130 + 6 = 0x436.
void FillSuborder(UnitSuborder& s, int32_t type) {
  for (int w : SuborderWords()[type].words) s.data[w] = 0x300u + uint32_t(type) * 16 + uint32_t(w);
  if (type == 2) s.data[0] = 0;
  if (type == 17) s.data[0] = kBuildingWithRecord;
  if (type == 18) s.data[3] = 0;
}

// Everything a record holds but its pointers and generation.
std::string Dump(const UnitOrder& o) {
  // Two records are compared as text, so a failed expectation prints both in full. The four flags
  // are joined without a separator, which stays readable while each is a single digit. Pointers
  // are left out because the round trip checks them on their own.
  std::string s = std::to_string(o.poolIndex) + "/" + std::to_string(o.unitHandle) + "/" + std::to_string(o.type) +
                  "/" + std::to_string(o.issueTime) + "/" + std::to_string(o.step) + "/" +
                  std::to_string(o.noAutoEngage) + std::to_string(o.run) + std::to_string(o.started) +
                  std::to_string(o.scriptOrder);
  // Takes in the whole data array and not just the words of the type, so a stray value left in an
  // unused word also makes the dumps differ.
  for (uint32_t w : o.data) s += ":" + std::to_string(w);
  return s;
}
std::string Dump(const UnitSuborder& o) {
  std::string s = std::to_string(o.poolIndex) + "/" + std::to_string(o.unitHandle) + "/" + std::to_string(o.type) +
                  "/" + std::to_string(o.issueTime) + "/" + std::to_string(o.subState) + "/" +
                  std::to_string(o.parentOrderIndex) + "/" + std::to_string(o.noAutoEngage) + std::to_string(o.run) +
                  std::to_string(o.started) + std::to_string(o.scriptOrder);
  for (uint32_t w : o.data) s += ":" + std::to_string(w);
  return s;
}
// Walks both queues and the volley targets from head to tail, so a changed sequence gives a
// different string even when the same records are present. Floats print with six decimals, which
// is exact for the values used here, such as 1.5 and -2.
std::string Dump(const UnitOrderController& c) {
  std::string s = std::to_string(c.stateTime) + "/" + std::to_string(c.state) + "/" + std::to_string(c.subState);
  for (auto* n = c.Orders().Head(); n; n = n->next) s += " O" + Dump(*n->value);
  for (auto* n = c.Suborders().Head(); n; n = n->next) s += " S" + Dump(*n->value);
  for (float f : {c.knockBackTarget.x, c.knockBackTarget.y, c.volleyAimPoint.x, c.volleyAimPoint.z})
    s += " " + std::to_string(f);
  for (int32_t v : {c.stunDuration, c.pauseDuration, c.scriptedAnimation, c.scriptedAnimationVariant,
                    c.pendingAnimation, c.lockOwner})
    s += " " + std::to_string(v);
  s += " " + std::to_string(c.animationLocked) + std::to_string(c.volleyAtPoint) + " " +
       std::to_string(c.lastHealTime) + " " + std::to_string(c.innateGearStamp);
  for (auto* n = c.volleyTargets.Head(); n; n = n->next) s += " v" + std::to_string(n->value);
  return s;
}

// Offers two ways to get a record. Save writes the live controller of a unit, while Desc, Order
// and Suborder describe one by hand, which kit::UnitOrdersRecord turns into bytes. Both kinds of
// bytes go through Parse into a SavedUnitOrders, and RestoreUnitOrders then applies that to a
// unit.
class UnitOrderSaveTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, then the tables, then the unit. Types 0 to 2 get records and
    // type 3 is added as absent, so a test can tell a type that lacks a record from a number
    // outside the table. The assertion at the end is fatal, so no test body runs with a null unit.
    UnitOrderTest::SetUp();
    kit::KitDatabase kdb;
    for (uint32_t t = 0; t <= kBuildingWithRecord; ++t) kdb.Add<25>();
    kdb.AddAbsent<25>();
    LoadTables(kdb, {25});
    unit = Create(kSoldier, 1);
    ASSERT_NE(unit, nullptr);
  }

  static Bytes Save(const Unit* u, const SavedUnitOrders::Versions& v = {}) {
    Z_ByteWriter out;
    SaveUnitOrders(u->orderController, out, v);
    return out.Bytes();
  }
  // Parses the bytes for the test unit; `failed` names the refused check.
  bool Parse(const Bytes& b, SavedUnitOrders& out, const char*& failed, const SavedUnitOrders::Versions& v = {},
             SavedUnitOrders::Claims* shared = nullptr) {
    // Without a shared set each call starts with no slots claimed, so one test can parse the same
    // slots again and again. Passing `shared` keeps the claims from one call to the next.
    SavedUnitOrders::Claims own;
    Z_ByteReader in(b.data(), b.size());
    const bool ok = ParseUnitOrders(in, unit->handle, v, shared ? *shared : own, out, failed);
    // A record must be used up to its last byte, so a form read with too few words fails here even
    // if the parser accepted it. The comma expression sets the text and yields false; when the
    // parser itself refused, its own text stays in `failed`.
    return ok && (in.AtEnd() || (failed = "bytes left over", false));
  }
  kit::UnitOrdersDesc Desc() const {
    kit::UnitOrdersDesc d;
    d.unit = unit->handle;
    return d;
  }
  // The key is the pool slot the record is to return to. The members are the words in their stored
  // sequence, and an older version may need fewer of them or more than the current one.
  kit::UnitOrderDesc Order(uint32_t key, uint32_t type, std::vector<uint32_t> members = {}) const {
    kit::UnitOrderDesc o;
    o.key = key;
    o.unit = unit->handle;
    o.type = type;
    o.members = std::move(members);
    return o;
  }
  kit::UnitSuborderDesc Suborder(uint32_t key, uint32_t type, std::vector<uint32_t> members = {}) const {
    kit::UnitSuborderDesc s;
    s.key = key;
    s.unit = unit->handle;
    s.type = type;
    s.members = std::move(members);
    return s;
  }

  Unit* unit = nullptr;
};

// Runs one full round trip for each order type: fill the controller, save, parse, clear, restore.
// The result is then compared by dump, by state hash, by the owner pointers and by saving once
// more.
TEST_F(UnitOrderSaveTest, EveryOrderAndSuborderTypeComesBackIntoItsOwnSlot) {
  UnitOrderController& c = unit->orderController;
  for (int32_t type = 0; type < UnitOrder::kTypeCount; ++type) {
    SCOPED_TRACE(type);
    // The previous pass leaves its records in the queues. Clear gives them back and Init starts
    // over, so each type is tested from the same beginning.
    c.Clear();
    c.Init(unit);
    // The order in front of the Idle order, and a suborder of the same type
    // number (the last suborder type for order 34, none for the unused 3).
    UnitOrder* o = UnitOrderPool::Take();
    o->type = type;
    o->Init(unit, 1, uint8_t(type & 1), 1);
    // These fields and the data words are written after Init, so nothing Init sets can replace
    // them. The values vary with the type, so a field that was lost or left over from another pass
    // does not match by accident.
    o->step = 7u + uint32_t(type);
    o->started = 1;
    FillOrder(*o, type);
    ASSERT_TRUE(c.PushOrderFront(o));
    // There is one suborder type fewer than order types, so order 34 is paired with suborder 33,
    // which is therefore covered twice.
    const int32_t subType = std::min(type, UnitSuborder::kTypeCount - 1);
    if (UnitSuborder::IsValidType(subType)) {
      UnitSuborder* s = UnitSuborderPool::Take();
      s->type = subType;
      // The suborder is given its order's pool index and not a pointer. That link holds after a
      // load only if the order returns to the same slot, which is why the slots are checked below.
      s->Init(unit, uint8_t(type & 2), 1, 0, o->poolIndex);
      s->subState = uint32_t(type % 5);
      FillSuborder(*s, subType);
      c.QueueSuborder(s);
    }
    // The controller's own fields get values other than zero from here on, so one that the save
    // skips would come back different and fail the dump.
    c.stateTime = 900u + uint32_t(type);
    c.knockBackTarget = Z_Vector{1.5f, -2.0f, 3.0f, 1.0f};
    c.stunDuration = 250;
    c.scriptedAnimation = 12;
    c.animationLocked = 1;
    // Has to follow QueueSuborder, since it reads the index of the suborder now at the front.
    c.lockOwner = c.FrontSuborderIndex();
    c.SetVolleyAimPoint(Z_Vector{40.0f, 41.0f, 2.0f, 1.0f});
    c.volleyTargets.AddTail(Handle(object_handle::kUnit, 3));
    c.volleyTargets.AddTail(Handle(object_handle::kBuilding, 4));
    c.lastHealTime = 4242;
    c.innateGearStamp = 77;
    // The dump, the hash and the bytes are all taken before Clear; afterwards the records they
    // describe are back in the pools.
    const std::string before = Dump(c);
    const uint64_t digest = UnitManager::StateHash();
    const Bytes saved = Save(unit);

    SavedUnitOrders parsed;
    const char* failed = nullptr;
    ASSERT_TRUE(Parse(saved, parsed, failed)) << failed;
    // If the slots were still taken, the restore would refuse them as not free.
    c.Clear();  // the records go back to the free list, as in a fresh battle
    ASSERT_TRUE(RestoreUnitOrders(parsed, *unit, failed)) << failed;
    EXPECT_EQ(Dump(c), before);
    EXPECT_EQ(UnitManager::StateHash(), digest);
    for (auto* n = c.Orders().Head(); n; n = n->next) {
      EXPECT_EQ(UnitOrderPool::Record(n->value->poolIndex), n->value) << "each record in its own slot";
      EXPECT_EQ(n->value->unit, unit);
      EXPECT_EQ(n->value->controller, &c);
    }
    for (auto* n = c.Suborders().Head(); n; n = n->next) {
      EXPECT_EQ(UnitSuborderPool::Record(n->value->poolIndex), n->value);
      EXPECT_EQ(n->value->unit, unit);
      EXPECT_EQ(n->value->controller, &c);
    }
    EXPECT_EQ(c.unit, unit);
    EXPECT_EQ(Save(unit), saved) << "saving again gives the same bytes";
  }
}

// The older forms are built with the version in the description and read with the version passed
// to Parse. The two have to agree, or the reader would expect another number of words than the
// builder wrote. The three version numbers stand for controller, order and suborder, in that
// sequence.
TEST_F(UnitOrderSaveTest, TheOlderFormsAndTheEmptyQueuesLoadAsTheirRulesSay) {
  const char* failed = nullptr;
  SavedUnitOrders p;

  // Empty queues are two counts of 0, after the five leading words.
  UnitOrderController& c = unit->orderController;
  c.Clear();
  // Sets the fields by hand and does not call Init, because Init would queue the Idle order and
  // the counts would not be 0.
  c.unit = unit;
  c.state = 0;
  const Bytes empty = Save(unit);
  Z_ByteReader r(empty.data(), empty.size());
  // Both start at 1, so a read that fails and leaves them alone cannot pass for a stored 0.
  uint32_t orders = 1, suborders = 1;
  r.Skip(20);
  r.ReadU32(orders);
  r.ReadU32(suborders);
  EXPECT_EQ(orders, 0u);
  EXPECT_EQ(suborders, 0u);
  ASSERT_TRUE(Parse(empty, p, failed)) << failed;
  EXPECT_TRUE(p.orders.empty() && p.suborders.empty());

  // A bombard order of version 2 has no Flag1 byte and loads 1.
  kit::UnitOrdersDesc d = Desc();
  d.orderVersion = 2;
  // Three members, where the current form has four. The radius check below makes sure the third
  // word is still taken as the radius and not as the flag.
  d.orders = {Order(40, 17, {F(10), F(20), F(5)})};
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed, {2, 2, 6})) << failed;
  EXPECT_EQ(p.orders[0].GetDataFlag1(), 1);
  EXPECT_EQ(p.orders[0].GetDataRadius(), 5.0f);
  // Version 1 has no own slot either: the key is the slot.
  d.orderVersion = 1;
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed, {2, 1, 6})) << failed;
  EXPECT_EQ(p.orders[0].poolIndex, 40u);

  // A version-1 walk to a building loads CollisionFlags 47 and radius 1.0, and
  // has no parent order.
  d = Desc();
  d.suborderVersion = 1;
  // The stored form of this type grew from five words to six and then seven. Here the fifth word,
  // 4, is the perimeter point index; version 4 adds the flags after it, and the current form adds
  // the radius last.
  d.suborders = {Suborder(7, 19, {Handle(1, 2), F(1), F(2), F(3), 4})};
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed, {2, 3, 1})) << failed;
  EXPECT_EQ(p.suborders[0].GetDataCollisionFlags(), 47u);
  EXPECT_EQ(p.suborders[0].GetDataCollisionRadius(), 1.0f);
  EXPECT_EQ(p.suborders[0].GetDataPerimeterPointIndex(), 4u);
  // Version 4: the flags are stored, the radius not yet.
  d.suborderVersion = 4;
  d.suborders = {Suborder(7, 19, {Handle(1, 2), F(1), F(2), F(3), 4, 9})};
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed, {2, 3, 4})) << failed;
  EXPECT_EQ(p.suborders[0].GetDataCollisionFlags(), 9u);
  EXPECT_EQ(p.suborders[0].GetDataCollisionRadius(), 1.0f);

  // An engagement of version 5 has the range suborder's six words and keeps
  // only its unit.
  d = Desc();
  d.suborderVersion = 5;
  // All six words have to be read even though five are thrown away, or Parse would report bytes
  // left over. The position reads 0, which shows that 11, 12 and 1 were not taken for the X, Y and
  // Z that the current type keeps.
  d.suborders = {Suborder(8, 6, {Handle(0, 9), F(11), F(12), F(1), F(6), 123})};
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed, {2, 3, 5})) << failed;
  EXPECT_EQ(p.suborders[0].GetDataUnitID(), Handle(0, 9));
  EXPECT_EQ(p.suborders[0].GetDataX(), 0.0f);
  EXPECT_EQ(p.suborders[0].GetDataY(), 0.0f);
  EXPECT_EQ(p.suborders[0].GetDataZ(), 0.0f);

  // A warpost's three words are what it paid, then its placement; a guard
  // order's third word is dropped.
  d = Desc();
  std::vector<uint32_t> warpost = {10, 20, 30};
  for (uint32_t w : kit::PlacementWords(4, 5, 6)) warpost.push_back(w);
  d.orders = {Order(60, 15, warpost), Order(61, 2, {1, Handle(1, 8), 999})};
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed)) << failed;
  // The third paid word is 30, the last one before the placement words. If the split were one word
  // off, this or the position read from the matrix would be wrong.
  EXPECT_EQ(p.orders[0].data[UnitOrder::kWarpostPaidWord + 2], 30u);
  // The matrix is rebuilt from the stored placement words. Its fourth row holds the position, so
  // the 4 and 6 given to PlacementWords appear at m[3][0] and m[3][2].
  Z_Matrix placement;
  p.orders[0].GetDataMatrix(placement);
  EXPECT_EQ(placement.m[3][0], 4.0f);
  EXPECT_EQ(placement.m[3][2], 6.0f);
  EXPECT_EQ(p.orders[1].GetDataBaseObjectType(), 1u);
  EXPECT_EQ(p.orders[1].GetDataBaseObjectID(), Handle(1, 8));
  EXPECT_EQ(p.orders[1].data[2], 0u);

  // Table words of 0 read as the oldest forms; a version-1 controller has no
  // gear stamp.
  d = Desc();
  d.version = 1;
  d.orderVersion = 1;
  d.suborderVersion = 1;
  d.orders = {Order(3, 0)};
  // The description carries a stamp, but the version-1 form has no place for it, so the parsed
  // value must be 0 and not 99.
  d.innateGearStamp = 99;
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed, {0, 0, 0})) << failed;
  EXPECT_EQ(p.innateGearStamp, 0u);

  // Volley targets: a vanished map object, a handle of no kind and a dead
  // unit's handle; units and buildings are kept as stored, looked up when
  // the volley flies.
  d = Desc();
  d.orders = {Order(5, 0)};
  const uint32_t building = Handle(object_handle::kBuilding, 12);
  const uint32_t goneUnit = Handle(object_handle::kUnit, 900);
  // Five targets go in and two come out: the building and the unit in slot 900. The map object,
  // the empty handle and the visual object are dropped, and the remaining two keep their sequence.
  d.volleyTargets = {Handle(object_handle::kMapObject, 3), building, object_handle::kNone, goneUnit,
                     Handle(object_handle::kVisualObject, 1)};
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed)) << failed;
  c.Clear();
  ASSERT_TRUE(RestoreUnitOrders(p, *unit, failed)) << failed;
  // A fatal check, because the lines below follow Head() and its next pointer without testing for
  // null.
  ASSERT_EQ(c.VolleyTargetCount(), 2u);
  EXPECT_EQ(c.volleyTargets.Head()->value, building);
  EXPECT_EQ(c.volleyTargets.Head()->next->value, goneUnit);
}

// Starts each case from a record known to load, damages one thing, and expects the refusal to name
// that very check. The text matters: a record refused for some other reason would otherwise hide a
// check that no longer works.
TEST_F(UnitOrderSaveTest, EachDamagedControllerIsRefusedWithItsCheck) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // Edits the description before it becomes bytes, so a case can set counts or slots that a live
    // controller would not write.
    std::function<void(kit::UnitOrdersDesc&)> damage;
    std::string check;  // a part of the check's text
    // Stays at the defaults except in the last three cases, which leave the record as it is and
    // change only the version that the parser is told.
    SavedUnitOrders::Versions versions{};
  };
  const uint32_t other = unit->handle + 1;
  // The count cases aim at different limits. An order count of 10 is within the allowed number, so
  // only the bytes left can refuse it. A suborder count of 0x40000000 times four wraps to 0 in 32
  // bits, so a size computed that way would look small enough.
  const std::vector<Case> cases = {
      {"slot past the pool", [](auto& d) { d.orders[0].key = 10000; }, "outside 0..9999"},
      {"slot twice", [](auto& d) { d.orders[1].key = d.orders[0].key; }, "taken twice"},
      {"suborder slot twice", [](auto& d) { d.suborders.push_back(d.suborders[0]); }, "taken twice"},
      {"own slot differs", [](auto& d) { d.orders[0].ownSlot = 77; }, "differs from its key"},
      {"suborder own slot differs", [](auto& d) { d.suborders[0].ownSlot = 78; }, "differs from its key"},
      {"order of another unit", [other](auto& d) { d.orders[1].unit = other; }, "order names another unit"},
      {"suborder of another unit", [other](auto& d) { d.suborders[0].unit = other; }, "suborder names another"},
      {"controller of another unit", [other](auto& d) { d.unit = other; }, "controller names another unit"},
      {"order type 35", [](auto& d) { d.orders[1].type = 35; }, "outside 0..34"},
      {"suborder type 34", [](auto& d) { d.suborders[0].type = 34; }, "outside 0..33"},
      {"suborder type 3", [](auto& d) { d.suborders[0].type = 3; d.suborders[0].members.clear(); }, "type is 3"},
      {"state 17", [](auto& d) { d.state = 17; }, "state is outside"},
      {"state 8", [](auto& d) { d.state = 8; }, "state is outside"},
      {"state 9", [](auto& d) { d.state = 9; }, "state is outside"},
      {"state -1", [](auto& d) { d.state = -1; }, "state is outside"},
      {"dying sub-state 0", [](auto& d) { d.state = 3; d.subState = 0; }, "sub-state"},
      {"dying sub-state 7", [](auto& d) { d.state = 3; d.subState = 7; }, "sub-state"},
      {"thrown sub-state 8", [](auto& d) { d.state = 4; d.subState = 8; }, "sub-state"},
      {"lying in wait sub-state 2", [](auto& d) { d.state = 10; d.subState = 2; }, "sub-state"},
      {"egg sac sub-state -1", [](auto& d) { d.state = 12; d.subState = -1; }, "sub-state"},
      {"eleven orders",
       [this](auto& d) {
         // Adds nine orders, in slots 10 to 18, to the two already there. Slots 12 and 13 then
         // appear twice, so the expected text also requires the count to be checked before any
         // slot: otherwise the fifth order would be refused as taken twice.
         for (uint32_t k = 10; d.orders.size() < 11; ++k) d.orders.push_back(Order(k, 0));
       },
       "more than 10 orders"},
      {"order count past the bytes", [](auto& d) { d.orderCount = 10; }, "beyond the bytes left"},
      {"suborder count past the bytes", [](auto& d) { d.suborderCount = 0x40000000; }, "beyond the bytes left"},
      {"volley count past the bytes", [](auto& d) { d.volleyCount = 0x7FFFFFFF; }, "beyond the bytes left"},
      {"move to NaN", [nan](auto& d) { d.orders[0].members[0] = F(nan); }, "not finite"},
      {"radius infinite", [inf](auto& d) { d.suborders[0].members[6] = F(inf); }, "not finite"},
      {"placement NaN", [this, nan](auto& d) {
         // The NaN goes into placement word 4, which becomes member 7 once the two handles and the
         // building type are put in front. The building type is 1, which has a record, so the
         // placement is the only thing wrong.
         auto m = kit::PlacementWords(1, 2, 3);
         m[4] = F(nan);
         m.insert(m.begin(), {Handle(0, 1), Handle(1, 2), 1});
         d.orders[0] = Order(20, 12, m);
       }, "placement is not finite"},
      {"knock-back point NaN", [nan](auto& d) { d.knockBack[1] = nan; }, "point is not finite"},
      {"aim point infinite", [inf](auto& d) { d.aimPoint[3] = -inf; }, "point is not finite"},
      {"guarded object of kind 2", [](auto& d) { d.orders[0] = d.orders[1]; d.orders[0].key = 30;
         // Copying the second order would repeat its slot 13, so the key becomes 30 first;
         // otherwise the duplicate slot could be reported instead of the object's kind.
         d.orders[0].type = 2; d.orders[0].members = {2, 5, 0}; }, "neither a unit nor a building"},
      {"building type 41", [this](auto& d) {
         auto m = kit::PlacementWords(1, 2, 3);
         m.insert(m.begin(), {Handle(0, 1), Handle(1, 2), 41});
         d.orders[0] = Order(20, 12, m);
       }, "building type"},
      {"building type without a record", [this](auto& d) {
         // Suborder 17 has its building type as the first word, with the placement after it,
         // unlike order 12, where two handles come first. Type 3 lies inside the table but has no
         // record, so this differs from the case with 41.
         auto m = kit::PlacementWords(1, 2, 3);
         m.insert(m.begin(), {kBuildingWithoutRecord});
         d.suborders[0] = Suborder(5, 17, m);
       }, "building type"},
      {"gear type 61", [this](auto& d) { d.orders[0] = Order(20, 22, {61}); }, "battle-gear type"},
      {"controller version 3", [](auto&) {}, "newer", {3, 3, 6}},
      {"order version 4", [](auto&) {}, "newer", {2, 4, 6}},
      {"suborder version 7", [](auto&) {}, "newer", {2, 3, 7}},
  };
  // Returns a fresh description on each call, so damage done by one case cannot reach the next. It
  // must itself parse, which is asserted before any case runs.
  const auto good = [this] {
    kit::UnitOrdersDesc d = Desc();
    d.orders = {Order(12, 4, {F(1), F(2), F(3)}), Order(13, 0)};
    d.suborders = {Suborder(40, 19, {Handle(1, 2), F(1), F(2), F(3), 4, 47, F(1.0f)})};
    d.volleyTargets = {Handle(0, 1)};
    return d;
  };
  SavedUnitOrders p;
  const char* failed = nullptr;
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(good()), p, failed)) << failed;
  // The edges that pass: a controller of a unit being removed, the last
  // sub-states, no gear.
  for (auto pass : std::vector<std::function<void(kit::UnitOrdersDesc&)>>{
           [](auto& d) { d.unit = object_handle::kNone; }, [](auto& d) { d.state = 3; d.subState = 6; },
           [](auto& d) { d.state = 4; d.subState = 7; }, [](auto& d) { d.state = 12; d.subState = 4; },
           [](auto& d) { d.state = 16; }, [this](auto& d) { d.orders[0] = Order(20, 22, {0xFFFFFFFFu}); }}) {
    // These values sit right beside refused ones: state 3 allows sub-state 6 but not 7, state 4
    // allows 7 but not 8, and state 16 passes where 17 fails. A limit moved by one would break one
    // side or the other.
    kit::UnitOrdersDesc d = good();
    pass(d);
    EXPECT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed)) << failed;
  }
  // Taken before the damaged records are parsed, and compared afterwards to show that parsing
  // touched neither the units nor the order pool.
  const uint64_t digest = UnitManager::StateHash();
  const uint32_t used = UnitOrderPool::UsedCount();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    kit::UnitOrdersDesc d = good();
    k.damage(d);
    // Cleared for each case, so the text of an earlier refusal cannot satisfy the search when this
    // one sets none.
    failed = nullptr;
    EXPECT_FALSE(Parse(kit::UnitOrdersRecord(d), p, failed, k.versions));
    // Building a std::string from a null pointer is undefined, so a missing text becomes an empty
    // string, which does not contain the expected part and fails the check.
    EXPECT_NE(std::string(failed ? failed : "").find(k.check), std::string::npos) << (failed ? failed : "none");
  }
  EXPECT_EQ(UnitManager::StateHash(), digest) << "a parse changes nothing";
  EXPECT_EQ(UnitOrderPool::UsedCount(), used);

  // Slots are claimed across the units of one walk.
  SavedUnitOrders::Claims claims;
  // The same bytes are parsed twice with one set of claims. The first call claims slots 12, 13 and
  // 40, so the second is refused although the record itself is sound.
  const Bytes bytes = kit::UnitOrdersRecord(good());
  ASSERT_TRUE(Parse(bytes, p, failed, {}, &claims)) << failed;
  EXPECT_FALSE(Parse(bytes, p, failed, {}, &claims));
  EXPECT_NE(std::string(failed).find("taken twice"), std::string::npos);

  // Every cut of the controller fails cleanly and changes nothing.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const Bytes cut(bytes.begin(), bytes.begin() + long(n));
    EXPECT_FALSE(Parse(cut, p, failed)) << n;
  }
  EXPECT_EQ(UnitManager::StateHash(), digest);
}

// Covers what a parse cannot know, because it depends on the live pools and on the unit being
// restored into. The parsed record is trimmed step by step, so that one cause of refusal remains
// at a time.
TEST_F(UnitOrderSaveTest, ARestoreRefusesASlotInUseAndARecordOfAnotherUnit) {
  kit::UnitOrdersDesc d = Desc();
  d.orders = {Order(4000, 0)};
  d.suborders = {Suborder(4001, 0)};
  SavedUnitOrders p;
  const char* failed = nullptr;
  ASSERT_TRUE(Parse(kit::UnitOrdersRecord(d), p, failed)) << failed;
  ASSERT_NE(UnitOrderPool::TakeByIndex(4000), nullptr);
  EXPECT_FALSE(RestoreUnitOrders(p, *unit, failed));
  EXPECT_NE(std::string(failed).find("not free"), std::string::npos) << failed;
  // With the orders gone, slot 4000 no longer stops the restore, and the refusal must come from
  // the suborder pool, where 4001 has just been taken.
  p.orders.clear();
  ASSERT_NE(UnitSuborderPool::TakeByIndex(4001), nullptr);
  EXPECT_FALSE(RestoreUnitOrders(p, *unit, failed));
  EXPECT_NE(std::string(failed).find("not free"), std::string::npos) << failed;
  // Parsed for one unit, restored into another.
  Unit* second = Create(kSoldier, 1, 130.0f, 100.0f);
  ASSERT_NE(second, nullptr);
  // Removes the last slot conflict, leaving the unit handle in the record as the reason to refuse.
  p.suborders.clear();
  EXPECT_FALSE(RestoreUnitOrders(p, *second, failed));
  EXPECT_NE(std::string(failed).find("another unit"), std::string::npos) << failed;
}

// A load takes records by slot, which leaves the free lists in a different sequence from the saved
// game. This test checks that the continuity record puts that sequence back, so the next record
// handed out is the same one as before.
TEST_F(UnitOrderSaveTest, TheContinuityRecordPutsBothPoolsHandOutOrderBack) {
  // The registrations are shared static state, so they are cleared at both the start and the end,
  // to keep other tests and this one apart.
  SaveGameContinuity::ClearAll();
  ASSERT_TRUE(RegisterUnitOrderPools());
  // Takes and releases leave the free lists out of index order.
  UnitOrderController& c = unit->orderController;
  for (int i = 0; i < 4; ++i) UnitOrderPool::IssueMove(unit, Z_Vector{float(10 + i), 5, 0, 1}, 0, 0, 0, 0);
  c.PopFrontOrder(true);
  // One suborder is released and the other stays taken without being in any queue. It is therefore
  // missing from the unit's saved bytes and has to be handled by hand further down.
  UnitSuborder* a = UnitSuborderPool::Take();
  UnitSuborder* b = UnitSuborderPool::Take();
  UnitSuborderPool::Release(a);
  Z_ByteWriter out;
  SaveGameContinuity::Write(out, 0);
  const Bytes record = out.Bytes();
  // These look at the head of the free list without taking it, so they can be called repeatedly
  // without changing what is being measured.
  auto next = [] { return UnitOrderPool::FreeList().Head()->value->poolIndex; };
  auto nextGeneration = [] { return UnitOrderPool::FreeList().Head()->value->generation; };
  const uint32_t expected = next(), generation = nextGeneration();
  const uint32_t expectedSub = UnitSuborderPool::FreeList().Head()->value->poolIndex;

  // The same records in use, reached in another order (as a load takes
  // them), after other takes and releases.
  const Bytes queues = Save(unit);
  SavedUnitOrders p;
  const char* failed = nullptr;
  ASSERT_TRUE(Parse(queues, p, failed)) << failed;
  c.Clear();
  // Taking a record and releasing it at once leaves the same records in use but disturbs the free
  // list further, here and for the suborders below.
  UnitOrderPool::Release(UnitOrderPool::Take());
  UnitSuborderPool::Release(b);
  UnitSuborderPool::Release(UnitSuborderPool::Take());
  ASSERT_TRUE(RestoreUnitOrders(p, *unit, failed)) << failed;
  // Takes the loose suborder back by its slot, since restoring the queues does not. The records in
  // use must match those at the time of writing, or the continuity restore would refuse.
  ASSERT_NE(UnitSuborderPool::TakeByIndex(b->poolIndex), nullptr);
  // If the free lists already matched, the checks after the restore would pass without it doing
  // anything, so the mismatch is asserted first.
  ASSERT_NE(next(), expected) << "the fixture must scramble the free list";
  ASSERT_NE(UnitSuborderPool::FreeList().Head()->value->poolIndex, expectedSub);

  Z_ByteReader in(record.data(), record.size());
  ASSERT_TRUE(SaveGameContinuity::Parse(in)) << SaveGameContinuity::FailedCheck();
  ASSERT_TRUE(SaveGameContinuity::Restore());
  EXPECT_EQ(next(), expected);
  EXPECT_EQ(nextGeneration(), generation);
  EXPECT_EQ(UnitSuborderPool::FreeList().Head()->value->poolIndex, expectedSub);
  Z_ByteWriter again;
  SaveGameContinuity::Write(again, 0);
  // Comparing the whole record covers the full content it writes, where the checks above look only
  // at the two list heads.
  EXPECT_EQ(again.Bytes(), record);

  // A free set that differs is refused and changes nothing.
  UnitOrderPool::Take();
  Z_ByteReader in2(record.data(), record.size());
  ASSERT_TRUE(SaveGameContinuity::Parse(in2));
  const uint32_t head = next();
  EXPECT_FALSE(SaveGameContinuity::Restore());
  EXPECT_EQ(next(), head);
  SaveGameContinuity::ClearAll();
}

// Changes single members of a queued order and watches the hash. The round trip relies on this: an
// equal hash after a load means little if the hash ignores these words.
TEST_F(UnitOrderSaveTest, TheStateHashSeesEachQueuedRecordsMembers) {
  UnitOrderPool::IssueMove(unit, Z_Vector{10, 20, 0, 1}, 0, 0, 0, 0);
  const uint64_t before = UnitManager::StateHash();
  UnitOrder* move = unit->orderController.GetFrontOrder();
  ASSERT_EQ(move->type, 4);
  move->SetDataY(21.0f);
  EXPECT_NE(UnitManager::StateHash(), before);
  // Putting the old value back must bring the old hash back, so the hash depends on the present
  // content and not on how often it was written.
  move->SetDataY(20.0f);
  EXPECT_EQ(UnitManager::StateHash(), before);
  move->step = 2;
  EXPECT_NE(UnitManager::StateHash(), before);
}

}  // namespace

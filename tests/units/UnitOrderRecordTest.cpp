/*
 * Checks the order and suborder records and the pools that hold them. The pool tests follow
 * records by index through take, release and reset. The accessor tests install a handler that
 * notes fatal errors instead of ending the process, then use members on types that hold them and
 * on types that do not. A refusal must give the exact text, method and source and leave the data
 * alone. The last test runs without the handler and expects the process to end.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "foundation/Z_Quaternion.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// Holds copies as strings, so an entry stays valid whatever becomes of the buffers the texts were
// passed in.
struct Fatal {
  std::string text, method, source;
};
std::vector<Fatal> g_fatal;

// Returns to the accessor instead of ending the process. That lets the tests look at what a
// refused call gives back and whether it changed the record.
void Catch(const char* text, const char* method, const char* source, int) {
  g_fatal.push_back(Fatal{text, method, source});
}

class RecordTest : public ::testing::Test {
 protected:
  // New pools for each test, so that indices count up from 0 whatever ran before.
  void SetUp() override {
    g_fatal.clear();
    ASSERT_TRUE(UnitOrderPool::Create());
    ASSERT_TRUE(UnitSuborderPool::Create());
  }
  void TearDown() override {
    // The handler is shared by all records. Left in place it would keep the test at the end of the
    // file from seeing the process end.
    UnitOrder::SetFatalHandler(nullptr);
    UnitOrderPool::Destroy();
    UnitSuborderPool::Destroy();
  }
};

// The first n indices in the order in which the pool would hand them out, or fewer if the free
// list is shorter.
std::vector<uint32_t> FreeIndices(int n) {
  std::vector<uint32_t> out;
  for (auto* node = UnitOrderPool::FreeList().Head(); node && n-- > 0; node = node->next)
    out.push_back(node->value->poolIndex);
  return out;
}

TEST_F(RecordTest, PoolsHandOutInIndexOrderAndTakeReleasesAtTheTail) {
  UnitOrder* a = UnitOrderPool::Take();
  UnitOrder* b = UnitOrderPool::Take();
  UnitOrder* c = UnitOrderPool::Take();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->poolIndex, 0u);
  EXPECT_EQ(c->poolIndex, 2u);
  UnitOrderPool::Release(b);
  EXPECT_EQ(UnitOrderPool::FreeList().Tail()->value, b) << "released records wait at the tail";
  // Index 3 and not the released 1, which waits behind the records that have not been used yet.
  EXPECT_EQ(UnitOrderPool::Take()->poolIndex, 3u);

  // A level reset puts the used records, in their order, ahead of the free ones.
  UnitOrderPool::Reset();
  EXPECT_EQ(UnitOrderPool::UsedCount(), 0u);
  // 0, 2 and 3 were in use and come first. Index 1 is missing because it was already free at the
  // reset and keeps its place at the tail.
  EXPECT_EQ(FreeIndices(5), (std::vector<uint32_t>{0, 2, 3, 4, 5}));
}

// The suborder pool ends at its fixed size: a further take gives null and does not grow it. A
// record that comes back into use must show nothing of its former content.
TEST_F(RecordTest, TheLastRecordIsTheTenThousandthAndReusedRecordsComeBackReset) {
  std::vector<UnitSuborder*> taken;
  for (uint32_t i = 0; i < UnitSuborderPool::kRecords; ++i) taken.push_back(UnitSuborderPool::Take());
  EXPECT_EQ(taken.back()->poolIndex, 9999u);
  EXPECT_EQ(UnitSuborderPool::Take(), nullptr);
  EXPECT_EQ(UnitSuborderPool::TakeByIndex(17), nullptr) << "in use";
  EXPECT_EQ(UnitSuborderPool::UsedCount(), UnitSuborderPool::kRecords);

  UnitSuborder* s = taken[17];
  // The type goes first because the data setters check it; type 26 holds a radius. The fields are
  // then filled with values other than their defaults, so that the reset can be seen.
  s->type = 26;
  s->Init(nullptr, 1, 1, 1, 42);
  s->SetDataRadius(3.5f);
  s->subState = 4;
  UnitSuborderPool::Release(s);
  UnitSuborderPool::Release(s);  // twice: no second free entry
  EXPECT_EQ(UnitSuborderPool::FreeCount(), 1u);
  // With one free record in the pool, this take has to return the same one.
  UnitSuborder* again = UnitSuborderPool::Take();
  ASSERT_EQ(again, s);
  EXPECT_EQ(again->type, -1);
  EXPECT_EQ(again->poolIndex, 17u);
  // Four flags in one check: their sum is 0 only if none is set.
  EXPECT_EQ(again->noAutoEngage + again->run + again->scriptOrder + again->started, 0);
  EXPECT_EQ(again->parentOrderIndex, 0u);
  EXPECT_EQ(again->subState, 0u);
  for (uint32_t w : again->data) EXPECT_EQ(w, 0u);
}

TEST_F(RecordTest, TakeByIndexTakesOnlyAFreeRecordAndKeepsItsFields) {
  // Record reaches a record by index without taking it, so its fields can be filled while it is
  // still on the free list.
  UnitOrder* r = UnitOrderPool::Record(5);
  r->type = 9;
  r->step = 77;  // as a saved game leaves it before its load refills it
  UnitOrder* got = UnitOrderPool::TakeByIndex(5);
  ASSERT_EQ(got, r);
  EXPECT_EQ(got->step, 77u) << "not reset";
  // Both counts are noted to show that the two failed takes below, one of a used record and one
  // past the last index 9999, change neither list.
  const uint32_t used = UnitOrderPool::UsedCount(), free = UnitOrderPool::FreeCount();
  EXPECT_EQ(UnitOrderPool::TakeByIndex(5), nullptr);
  EXPECT_EQ(UnitOrderPool::TakeByIndex(10000), nullptr);
  EXPECT_EQ(UnitOrderPool::UsedCount(), used);
  EXPECT_EQ(UnitOrderPool::FreeCount(), free);
  // Taking record 5 out of the middle leaves the front of the free list as it was.
  EXPECT_EQ(UnitOrderPool::Take()->poolIndex, 0u);
}

// Every member against every type: the value where the type keeps it, the
// fixed text and the method's name where it does not.
enum Kind { kF, kU, kB, kM };
// Values go in and out as float whatever the member's own type, so one loop can run the whole
// table. The 7 used by the test survives the way through uint32_t and uint8_t unchanged.
struct Access {
  const char* name;
  Kind kind;
  void (*set)(UnitOrder&, float);
  float (*get)(const UnitOrder&);
};

// The name is both turned into a string and pasted into the method names. The entry's name
// therefore fits the method reported in a fatal error, such as UnitOrder::SetDataX for X.
#define ORDER_F(M) {#M, kF, [](UnitOrder& o, float v) { o.SetData##M(v); }, [](const UnitOrder& o) { return o.GetData##M(); }}
#define ORDER_U(M)                                                                       \
  {#M, kU, [](UnitOrder& o, float v) { o.SetData##M(static_cast<uint32_t>(v)); },        \
   [](const UnitOrder& o) { return static_cast<float>(o.GetData##M()); }}

// The matrix entry puts the value into the position's x and reads it from row 3, column 0, where
// the matrix keeps it.
const Access kOrderMembers[] = {
    ORDER_F(X), ORDER_F(Y), ORDER_F(Z), ORDER_F(Radius), ORDER_U(UnitID), ORDER_U(BuildingID),
    ORDER_U(BuildingID1), ORDER_U(BuildingID2), ORDER_U(BuildingType), ORDER_U(ObjectID), ORDER_U(ObjectID1),
    ORDER_U(ObjectID2), ORDER_U(BattleGear), ORDER_U(BaseObjectType), ORDER_U(BaseObjectID),
    {"Flag1", kB, [](UnitOrder& o, float v) { o.SetDataFlag1(static_cast<uint8_t>(v)); },
     [](const UnitOrder& o) { return static_cast<float>(o.GetDataFlag1()); }},
    {"Matrix", kM, [](UnitOrder& o, float v) { o.SetDataMatrix(Z_Matrix(Z_Vector{v, 0, 0, 1})); },
     [](const UnitOrder& o) {
       Z_Matrix m;
       o.GetDataMatrix(m);
       return m.m[3][0];
     }},
};

// The members each order type holds (X and Y of type 12 read only).
const char* const kOrderHolds[35] = {
    "", "", "BaseObjectType BaseObjectID", "X Y Z", "X Y Z", "UnitID X Y", "X Y", "BuildingID", "ObjectID",
    "UnitID X Y", "X Y Z", "BuildingID", "UnitID BuildingID BuildingType Matrix", "BuildingID1 BuildingID2 ObjectID",
    "BuildingID1 BuildingID2 ObjectID1 ObjectID2", "Matrix", "ObjectID", "X Y Radius Flag1", "", "UnitID", "UnitID",
    "X Y Z", "BattleGear", "BattleGear", "BattleGear UnitID", "BattleGear BuildingID", "BattleGear ObjectID",
    "BattleGear X Y Z", "UnitID", "X Y Z", "", "ObjectID", "ObjectID", "X Y Z", "X Y Z"};

// Both the list and the member get spaces around them so that whole words are compared. Without
// them BuildingID would be found in type 13, which holds BuildingID1 and BuildingID2.
bool Holds(const char* list, const std::string& member) {
  const std::string all = std::string(" ") + list + " ";
  return all.find(" " + member + " ") != std::string::npos;
}

// Three members appear in the text under another spelling than in their method names; the others
// are shown as they are.
std::string OrderText(const std::string& member, int type) {
  std::string shown = member == "BattleGear"       ? "Battle Gear"
                      : member == "BaseObjectType" ? "derived type"
                      : member == "BaseObjectID"   ? "base object ID"
                                                   : member;
  return "Trying to access invalid member " + shown + " for order " + std::to_string(type) + "!";
}

// Runs every member against every type, so a new type or member must be entered in the tables
// above as well.
TEST_F(RecordTest, OrderAccessorsHoldTheTabledMembersAndRejectTheRest) {
  UnitOrder::SetFatalHandler(&Catch);
  UnitOrder o;
  for (int type = 0; type < 35; ++type) {
    for (const Access& a : kOrderMembers) {
      SCOPED_TRACE(std::string(a.name) + " on order " + std::to_string(type));
      // Zeroes the data before each member, which the check after a refused setter relies on.
      o.Reset();
      o.type = type;
      g_fatal.clear();
      const bool holds = Holds(kOrderHolds[type], a.name);
      // A construction takes X and Y from its placement matrix, so they can be read but not set on
      // their own.
      const bool readOnly = type == 12 && (a.name == std::string("X") || a.name == std::string("Y"));
      a.set(o, 7.0f);
      if (holds && !readOnly) {
        EXPECT_TRUE(g_fatal.empty());
        EXPECT_EQ(a.get(o), 7.0f);
        continue;
      }
      ASSERT_EQ(g_fatal.size(), 1u);
      EXPECT_EQ(g_fatal[0].text, OrderText(a.name, type));
      EXPECT_EQ(g_fatal[0].method, std::string("UnitOrder::SetData") + a.name);
      EXPECT_EQ(g_fatal[0].source, "UnitOrder2");
      for (uint32_t w : o.data) EXPECT_EQ(w, 0u) << "a refused setter changes nothing";
      // The setter's entry is removed so that the getter's error, or its absence, is counted
      // alone.
      g_fatal.clear();
      const float got = a.get(o);
      if (readOnly) {
        EXPECT_TRUE(g_fatal.empty());
        continue;
      }
      ASSERT_EQ(g_fatal.size(), 1u);
      EXPECT_EQ(g_fatal[0].method, std::string("UnitOrder::GetData") + a.name);
      // A refused getter gives 0 after the handler returns.
      EXPECT_EQ(got, 0.0f);
    }
    // Time has a setter only.
    o.Reset();
    o.type = type;
    g_fatal.clear();
    o.SetDataTime(5);
    // Types 5, 9 and 14 take a time; the others report an error.
    EXPECT_EQ(g_fatal.empty(), type == 5 || type == 9 || type == 14) << type;
  }
}

// The record keeps the placement as position and rotation, so the matrix that comes back is
// rebuilt and not a copy. The entries are therefore compared with a small tolerance, while the
// last column must be exact.
TEST_F(RecordTest, ConstructionPlacementReadsBackAsItsPositionAndRotation) {
  UnitOrder o;
  o.type = 12;
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 1}, q, 0.7f);
  const Z_Matrix placed(Z_Vector{12.5f, -3.0f, 4.0f, 1.0f}, q);
  o.SetDataMatrix(placed);
  Z_Matrix back;
  o.GetDataMatrix(back);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.m[r][c], placed.m[r][c], 2e-5f) << r << c;
  EXPECT_EQ(back.m[0][3] + back.m[1][3] + back.m[2][3], 0.0f);
  EXPECT_EQ(back.m[3][3], 1.0f);
  EXPECT_EQ(o.GetDataX(), 12.5f) << "X and Y of a construction are the placement's";
  EXPECT_EQ(o.GetDataY(), -3.0f);
}

// Suborders have their own wording, which differs from that of orders and from member to member:
// some texts say "order" and others "suborder", and UnitID is called Unit. The table therefore
// spells out each text in full.
TEST_F(RecordTest, SuborderAccessorsHoldTheTabledMembersAndUseTheirOwnTexts) {
  UnitOrder::SetFatalHandler(&Catch);
  struct Case {
    // A case calls one accessor on a record of this type that is otherwise new.
    int type;
    void (*use)(UnitSuborder&);
    const char* text;  // empty: the member is held
    const char* method;
  } cases[] = {
      {19, [](UnitSuborder& s) { s.SetDataCollisionRadius(2.5f); }, "", ""},
      {24, [](UnitSuborder& s) { s.SetDataPerimeterPointIndex(3); }, "", ""},
      {5, [](UnitSuborder& s) { s.SetDataMaxRadius(4.0f); }, "", ""},
      {18, [](UnitSuborder& s) { s.SetDataFlag1(1); }, "", ""},
      {17, [](UnitSuborder& s) { s.SetDataMatrix(Z_Matrix(Z_Vector{1, 2, 3, 1})); }, "", ""},
      {5, [](UnitSuborder& s) { (void)s.GetDataZ(); }, "Trying to access invalid member Z for order 5!",
       "UnitSuborder::GetDataZ"},
      {4, [](UnitSuborder& s) { s.SetDataUnitID(1); }, "Trying to access invalid member Unit for order 4!",
       "UnitSuborder::SetDataUnitID"},
      {12, [](UnitSuborder& s) { (void)s.GetDataBuildingID(); },
       "Trying to access invalid member Building for order 12!", "UnitSuborder::GetDataBuildingID"},
      {9, [](UnitSuborder& s) { (void)s.GetDataBuildingType(); },
       "Trying to access invalid member Building type for order 9!", "UnitSuborder::GetDataBuildingType"},
      {9, [](UnitSuborder& s) { (void)s.GetDataObjectID(); }, "Trying to access invalid member object for order 9!",
       "UnitSuborder::GetDataObjectID"},
      {26, [](UnitSuborder& s) { (void)s.GetDataMinRadius(); },
       "Trying to access invalid member Minimum Radius for order 26!", "UnitSuborder::GetDataMinRadius"},
      {26, [](UnitSuborder& s) { (void)s.GetDataMaxRadius(); },
       "Trying to access invalid member Maximum Radius for order 26!", "UnitSuborder::GetDataMaxRadius"},
      {0, [](UnitSuborder& s) { (void)s.GetDataBaseObjectType(); },
       "Trying to access invalid member derived type for order 0!", "UnitSuborder::GetDataBaseObjectType"},
      {1, [](UnitSuborder& s) { (void)s.GetDataBaseObjectID(); },
       "Trying to access invalid member base object ID for order 1!", "UnitSuborder::GetDataBaseObjectID"},
      {10, [](UnitSuborder& s) { (void)s.GetDataPerimeterPointIndex(); },
       "Trying to access invalid member perimeter point index for order 10!",
       "UnitSuborder::GetDataPerimeterPointIndex"},
      {18, [](UnitSuborder& s) { (void)s.GetDataRadius(); }, "", ""},
      {14, [](UnitSuborder& s) { (void)s.GetDataRadius(); }, "Trying to access invalid member Radius for order 14!",
       "UnitSuborder::GetDataRadius"},
      {4, [](UnitSuborder& s) {
         Z_Matrix m;
         s.GetDataMatrix(m);
       },
       "Trying to access invalid member Matrix for suborder 4!", "UnitSuborder::GetDataMatrix"},
      {10, [](UnitSuborder& s) { (void)s.GetDataCollisionFlags(); },
       "Trying to access invalid collision flags for suborder 10!", "UnitSuborder::GetDataCollisionFlags"},
      {10, [](UnitSuborder& s) { s.SetDataCollisionRadius(1.0f); },
       "Trying to access invalid collision radius for suborder 10!", "UnitSuborder::SetDataCollisionRadius"},
      {14, [](UnitSuborder& s) { (void)s.GetDataFlag1(); }, "Trying to access invalid data for suborder 14!",
       "UnitSuborder::GetDataFlag1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    UnitSuborder s;
    s.type = c.type;
    g_fatal.clear();
    c.use(s);
    // An empty text marks a member the type holds, so no error may have been noted.
    if (!*c.text) {
      EXPECT_TRUE(g_fatal.empty()) << c.type;
      continue;
    }
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].text, c.text);
    EXPECT_EQ(g_fatal[0].method, c.method);
    EXPECT_EQ(g_fatal[0].source, "UnitSuborder");
  }
  // Members of one type land in their own words.
  UnitSuborder s;
  // All three values are written before the first is read. If two members shared a word, the later
  // one would have overwritten the earlier.
  s.type = 19;
  s.SetDataBuildingID(9);
  s.SetDataZ(1.5f);
  s.SetDataCollisionFlags(0x30);
  EXPECT_EQ(s.GetDataBuildingID(), 9u);
  EXPECT_EQ(s.GetDataZ(), 1.5f);
  EXPECT_EQ(s.GetDataCollisionFlags(), 0x30u);
}

// Without a handler the accessor does not return: the process ends with code 1. The exit is
// checked in a child process, and the pattern between text and method also accepts line breaks.
TEST(RecordFatal, WithoutAHandlerTheProcessEndsWithTheTextAndTheMethod) {
  EXPECT_EXIT(
      {
        UnitOrder o;
        o.type = 6;
        (void)o.GetDataZ();
      },
      ::testing::ExitedWithCode(1), "Trying to access invalid member Z for order 6!(.|\n)*UnitOrder::GetDataZ");
}

}  // namespace

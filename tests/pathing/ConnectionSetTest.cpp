#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/GridPathSearch.h"
#include "pathing/PathFinder.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/RegionMap.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/pathing/SurfaceTestSupport.h"

using pathing_test::At;
using pathing_test::PathingMap;
using surface_test::MakeSet;
using surface_test::Strip;

namespace {

// 16 x 8 cells of 16 units with an impassable strip at columns 7 and 8:
// one region left of it, one right (blocks of 8 cells).
const std::vector<std::string> kRiver(8, ".......##.......");

// A deck from x 96 to 160 between y0 and y0 + 32: ramps up to 2.0 and down
// again, so only its two end edges lie on the ground.
kit::SurfaceMeshDesc Bridge(float y0) { return Strip(96, 64.0f / 3.0f, y0, y0 + 32, {0, 2, 2, 0}); }

class Connections : public ::testing::Test {
 protected:
  explicit Connections(const std::vector<std::string>& rows = kRiver, uint32_t block = 8) : map_(rows, 16.0f, block) {
    WalkableSurfaceManager::Reset();
    ConnectionSetManager::Init();
    DynamicNeighborManager::Init();
  }
  ~Connections() override {
    ConnectionSetManager::Reset();
    DynamicNeighborManager::Reset();
    WalkableSurfaceManager::Reset();
  }
  RegionNode* RegionAt(float x, float y) { return RegionMap::Global(0)->GetRegion(x, y); }
  bool GridReaches(const Z_Vector& a, const Z_Vector& b) {
    return PathFinder::Global()->GetGridSearch()->IsReachable(a, b, PathRequest{});
  }
  std::vector<uint32_t> ItemKeys(RegionNode* region) {
    std::vector<uint32_t> keys;
    for (const RegionAttachedItem* i = region->attachedHead; i; i = i->next) keys.push_back(i->key);
    EXPECT_EQ(keys.size(), region->attachedCount);
    return keys;
  }
  PathingMap map_;
};

TEST_F(Connections, ABridgeJoinsTheRegionsForItsClassAndCanBeSwitchedOff) {
  WalkableSurfaceSet* deck = MakeSet(Bridge(48), {9, 3});  // class 1's table: nothing accepts mask 3
  ASSERT_NE(deck, nullptr);
  EXPECT_FALSE(GridReaches(At(24, 56), At(232, 56)));
  ASSERT_EQ(WalkableSurfaceManager::CreateConnectionSets(), 1u);
  ConnectionSet* set = ConnectionSetManager::FindNodeByKey(deck->connectionSetId);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->PieceCount(), 2u);
  EXPECT_EQ(set->Piece(0)->Centre().x, 96.0f);
  EXPECT_EQ(set->Piece(1)->Centre().x, 160.0f);

  // One item in each region, naming the set and its piece.
  RegionNode* left = RegionAt(24, 56);
  RegionNode* right = RegionAt(232, 56);
  ASSERT_TRUE(left && right && left != right);
  EXPECT_EQ(ItemKeys(left), std::vector<uint32_t>{set->id});
  EXPECT_EQ(ItemKeys(right), std::vector<uint32_t>{set->id});
  EXPECT_EQ(left->attachedHead->piece, 0u);
  EXPECT_EQ(right->attachedHead->piece, 1u);
  for (const GridCell& c : set->Piece(0)->cells)
    EXPECT_TRUE(PathingCellGrid::Global(0)->At(c.column - 1, c.row - 1)->flags & PathingCell::kConnection);

  // Tables: the diagonal is set and "no distance"; class 0 walks the deck
  // both ways, class 1 not at all.
  for (int32_t c = 0; c < 2; ++c)
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(set->ArePiecesConnected(i, i, c));
      EXPECT_EQ(set->PieceDistance(i, i, c), ConnectionSet::kNoDistance);
    }
  EXPECT_TRUE(set->ArePiecesConnected(0, 1, 0));
  EXPECT_TRUE(set->ArePiecesConnected(1, 0, 0));
  EXPECT_GE(set->PieceDistance(0, 1, 0), 64.0f);
  EXPECT_LT(set->PieceDistance(0, 1, 0), 70.0f);
  EXPECT_EQ(set->PieceDistance(0, 1, 0), set->PieceDistance(1, 0, 0));
  EXPECT_FALSE(set->ArePiecesConnected(0, 1, 1));
  EXPECT_EQ(set->PieceDistance(0, 1, 1), ConnectionSet::kNoDistance);
  EXPECT_FALSE(set->ArePiecesConnected(0, 2, 0));

  EXPECT_EQ(set->FindNearestPiece(At(30, 60), 0), 0);
  EXPECT_EQ(set->FindNearestPiece(At(200, 60), 9), 1);
  EXPECT_EQ(set->FindNearestPiece(At(200, 60), 5), -1);  // no piece takes mask 5
  const Z_Vector across = set->PointOnPieceTowards(0, At(0, 0), At(192, 128));
  EXPECT_FLOAT_EQ(across.x, 96.0f);
  EXPECT_FLOAT_EQ(across.y, 64.0f);
  EXPECT_EQ(set->PointOnPieceTowards(0, At(96, 0), At(96, 200)).y, 64.0f);  // parallel: the centre

  // The grid search steps across the bridge's connection cells.
  EXPECT_TRUE(GridReaches(At(24, 56), At(232, 56)));

  set->SetEnabled(false);
  EXPECT_TRUE(ItemKeys(left).empty());
  EXPECT_TRUE(ItemKeys(right).empty());
  EXPECT_EQ(DynamicNeighborManager::FreeItemCount(), DynamicNeighborManager::kMaxItems);
  EXPECT_EQ(WalkableSurfaceManager::InactiveSets(), std::vector<WalkableSurfaceSet*>{deck});
  EXPECT_FALSE(GridReaches(At(24, 56), At(232, 56)));
  EXPECT_TRUE(PathingCellGrid::Global(0)->At(6, 3)->flags & PathingCell::kConnection);  // the flags stay
  set->SetEnabled(true);
  EXPECT_EQ(ItemKeys(left).size(), 1u);
  EXPECT_EQ(WalkableSurfaceManager::ActiveSets(), std::vector<WalkableSurfaceSet*>{deck});
  EXPECT_TRUE(GridReaches(At(24, 56), At(232, 56)));
}

TEST_F(Connections, DisablingASetTakesOutExactlyItsOwnItems) {
  WalkableSurfaceSet* a = MakeSet(Bridge(0));
  WalkableSurfaceSet* b = MakeSet(Bridge(64));
  ASSERT_EQ(WalkableSurfaceManager::CreateConnectionSets(), 2u);
  RegionNode* left = RegionAt(24, 56);
  EXPECT_EQ(ItemKeys(left), (std::vector<uint32_t>{a->connectionSetId, b->connectionSetId}));
  ConnectionSetManager::FindNodeByKey(a->connectionSetId)->SetEnabled(false);
  EXPECT_EQ(ItemKeys(left), std::vector<uint32_t>{b->connectionSetId});
  EXPECT_EQ(ItemKeys(RegionAt(232, 56)), std::vector<uint32_t>{b->connectionSetId});
  EXPECT_TRUE(GridReaches(At(24, 56), At(232, 56)));
  // The used sets stay in id order; ids come back in order after a reset.
  ASSERT_EQ(ConnectionSetManager::UsedSets().size(), 2u);
  EXPECT_LT(ConnectionSetManager::UsedSets()[0]->id, ConnectionSetManager::UsedSets()[1]->id);
  ConnectionSetManager::Reset();
  DynamicNeighborManager::Reset();
  EXPECT_TRUE(ItemKeys(left).empty());
  EXPECT_EQ(ConnectionSetManager::FreePieceCount(), ConnectionSetManager::kMaxPieces);
  EXPECT_EQ(ConnectionSetManager::CreateSet(*a, 0, 0)->id, 1u);
}

TEST_F(Connections, AOnePieceSetHangsItsItemButJoinsNothing) {
  // The deck stays up at its right end: only the left end is a piece.
  WalkableSurfaceSet* deck = MakeSet(Strip(96, 32, 48, 80, {0, 2, 2}));
  ASSERT_EQ(WalkableSurfaceManager::CreateConnectionSets(), 1u);
  ConnectionSet* set = ConnectionSetManager::FindNodeByKey(deck->connectionSetId);
  ASSERT_EQ(set->PieceCount(), 1u);
  EXPECT_EQ(ItemKeys(RegionAt(24, 56)).size(), 1u);
  EXPECT_EQ(set->FindNearestPiece(At(90, 60), 0), -1);
  EXPECT_FALSE(GridReaches(At(24, 56), At(232, 56)));
}

TEST_F(Connections, PiecesSkipCellsOffTheGridOrWithoutARegion) {
  ConnectionPiece piece;
  // From off the map's left edge across the strip to the right region.
  ASSERT_TRUE(piece.Create(At(-40, 40), At(200, 40), 1u << 9, 0));
  for (const GridCell& c : piece.cells) {
    EXPECT_TRUE(PathingCellGrid::Global(0)->InGrid(c.column - 1, c.row - 1));
    EXPECT_NE(c.column - 1, 7);
    EXPECT_NE(c.column - 1, 8);
  }
  EXPECT_EQ(piece.regions.size(), 2u);
  EXPECT_TRUE(piece.ContainsCell(GridCell{10, 3}));
  EXPECT_FALSE(piece.ContainsCell(GridCell{8, 3}));
  EXPECT_TRUE(piece.AcceptsMask(9));
  EXPECT_TRUE(piece.AcceptsMask(-23));  // the unsigned remainder: 9
  piece.disabled = 1;
  EXPECT_FALSE(piece.AcceptsMask(9));
  // Wholly inside the strip or off the map: no region, the piece is dropped.
  EXPECT_FALSE(piece.Create(At(120, 10), At(136, 100), 1u << 9, 0));
  EXPECT_FALSE(piece.Create(At(-100, -100), At(-50, -60), 1u << 9, 0));

  WalkableSurfaceSet* deck = MakeSet(Bridge(48));
  deck->SetPieces({{At(120, 10), At(136, 100), 1u << 9}, {At(90, 56), At(90, 72), 1u << 9}});
  ConnectionSet* set = ConnectionSetManager::CreateSet(*deck, 0, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->PieceCount(), 1u);
  EXPECT_EQ(ConnectionSetManager::FreePieceCount(), ConnectionSetManager::kMaxPieces - 1);
}

class ConnectionPools : public Connections {
 protected:
  // Blocks of 4 cells: a line across the map crosses four regions.
  ConnectionPools() : Connections(kRiver, 4) {}
};

TEST_F(ConnectionPools, ASetTheyCannotHoldIsNotMadeAndItsSurfaceStaysWalkable) {
  WalkableSurfaceSet* many = MakeSet(Bridge(48));
  many->SetPieces(std::vector<SurfacePiece>(ConnectionSetManager::kMaxPieces + 1,
                                            SurfacePiece{At(8, 8), At(24, 8), 1u << 9}));
  EXPECT_EQ(ConnectionSetManager::CreateSet(*many, 0, 0), nullptr);
  EXPECT_EQ(many->connectionSetId, 0u);
  EXPECT_EQ(ConnectionSetManager::FreePieceCount(), ConnectionSetManager::kMaxPieces);

  // 60 pieces over 4 regions each need 240 of the 200 items.
  WalkableSurfaceSet* wide = MakeSet(Bridge(48));
  wide->SetPieces(std::vector<SurfacePiece>(60, SurfacePiece{At(8, 40), At(248, 40), 1u << 9}));
  EXPECT_EQ(ConnectionSetManager::CreateSet(*wide, 0, 0), nullptr);
  EXPECT_EQ(ConnectionSetManager::FreePieceCount(), ConnectionSetManager::kMaxPieces);
  EXPECT_EQ(DynamicNeighborManager::FreeItemCount(), DynamicNeighborManager::kMaxItems);
  EXPECT_TRUE(ConnectionSetManager::UsedSets().empty());
  EXPECT_EQ(wide->active, 1);
  EXPECT_NE(wide->FindTriangleAt(At(128, 64, 2), 9, false), nullptr);
}

}  // namespace

// The radius of game objects in terrain cells.
#include <gtest/gtest.h>

#include "buildings/GameObjectBase.h"

namespace {

// Empty overrides leave the base's own radius arithmetic as the thing under test.
class Thing : public GameObjectBase {
 public:
  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}

 protected:
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
};

// Global because the captureless lambda below reads it, so each case changes the cell size without
// a new source.
float gCell = 0.0f;

TEST(GameObjectBase, RadiusInCells) {
  Thing t;
  EXPECT_EQ(t.GetFactor(), 1.0f);
  // No world yet: one cell, whatever the radius.
  GameObjectBase::SetCellSizeSource(nullptr);
  t.SetRadius(7.5f);
  EXPECT_EQ(t.radius, 7.5f);
  EXPECT_EQ(t.sizeInCells, 1u);

  GameObjectBase::SetCellSizeSource([] { return gCell; });
  // The expected counts are radius over cell size, halves rounded up, with one as the minimum: 2.9
  // / 2 = 1.45 gives 1, 9 / 2 = 4.5 gives 5.
  const struct {
    float cell, radius;
    uint32_t cells;
  } cases[] = {{0.0f, 7.5f, 1},  {2.0f, 0.0f, 1},  {2.0f, 2.9f, 1}, {2.0f, 3.0f, 2},
               {2.0f, 3.1f, 2},  {2.0f, 9.0f, 5},  {0.5f, 1.0f, 2}, {2.0f, -8.0f, 1}};
  for (const auto& c : cases) {
    gCell = c.cell;
    t.SetRadius(c.radius);
    EXPECT_EQ(t.sizeInCells, c.cells) << c.cell << " " << c.radius;
  }
  // The source is static and would outlive this test.
  GameObjectBase::SetCellSizeSource(nullptr);
}

}  // namespace

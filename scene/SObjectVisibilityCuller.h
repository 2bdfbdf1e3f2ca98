#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"

class SceneObject;

// Sorts the world's objects into what the camera sees, once per battle frame.
// The objects sit in the cells of a square grid over the map (2^levels cells a
// side); a fixed quadtree over the cells carries a bounding sphere per node,
// refitted only where something moved. CollectVisible walks the tree against
// the rasterizer's current view frustum and fills one visible list per kind.
//
// View code: nothing in the simulation may depend on these lists.
class SObjectVisibilityCuller {
 public:
  static constexpr int kListCount = 10;
  static constexpr int kMaxLevels = 7;  // cell and leaf tables hold 16-bit numbers

  // The visible lists by number. Lists 0..6 and 8 hold the scene objects;
  // list 7 (ground decals) and list 9 (game lights) hold whatever the kind's
  // owner names for the object (the scene object itself until one registers).
  // List 3 is never filled.
  enum List {
    kUnits = 0,
    kBuildings = 1,
    kMapObjects = 2,
    kUnused = 3,
    kEffectInstances = 4,
    kVisualBuildings = 5,
    kVisualObjects = 6,
    kGroundDecals = 7,
    kGhostBuildings = 8,
    kGameLights = 9
  };

  struct Node {
    Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 0.0f;  // 0: nothing below
    uint32_t number = 0;
  };

  SObjectVisibilityCuller();
  ~SObjectVisibilityCuller();
  SObjectVisibilityCuller(const SObjectVisibilityCuller&) = delete;
  SObjectVisibilityCuller& operator=(const SObjectVisibilityCuller&) = delete;

  // The game's two: the primary holds everything but the map objects whose
  // type is in the common index, which the secondary holds.
  static SObjectVisibilityCuller& Primary();
  static SObjectVisibilityCuller& Secondary();

  // Frees what was there and sets the grid up over width × height. Refuses
  // (and stays empty) a width or height that is not a positive number and
  // levels outside 1..kMaxLevels.
  bool Init(float width, float height, int levels);
  void Free();
  bool IsSetUp() const { return cellCount_ != 0; }

  // Puts the object into the cell of its culling centre (clamped into the
  // grid). Ignored while the culler is not set up.
  void AddObject(SceneObject& object);
  // Takes the object out of its recorded cell; nothing while not set up.
  void Remove(SceneObject& object);
  // Unlinks the object from the cell's list; an object that is not there is a
  // fatal error.
  void RemoveObject(int32_t cell, SceneObject& object);
  // Moves the object to the cell of its current culling centre. Nothing for an
  // object in no cell or while not set up.
  void UpdateObject(SceneObject& object);
  // Refits the bounding spheres of the nodes marked since the last refit. With
  // keepLarger, a node whose new sphere fits inside its old one keeps the old.
  void RefreshBounds(bool keepLarger);
  // Empties the visible lists and fills them from the current view.
  void CollectVisible();

  Z_List<void>& VisibleList(int list) { return lists_[list]; }

  // ---- read-outs ----
  // The cell of a point, clamped into the grid; -1 while not set up.
  int32_t CellOf(float x, float y) const;
  int CellsPerSide() const { return cellsPerSide_; }
  uint32_t CellCount() const { return cellCount_; }
  uint32_t NodeCount() const { return nodeCount_; }
  uint32_t FirstLeaf() const { return firstLeaf_; }
  const Node& NodeAt(uint32_t n) const { return nodes_[n]; }
  uint32_t LeafOfCell(uint32_t cell) const { return cellToLeaf_[cell]; }
  uint32_t CellOfLeaf(uint32_t leaf) const { return leafToCell_[leaf - firstLeaf_]; }
  SceneObject* CellHead(uint32_t cell) const { return cells_[cell]; }
  uint32_t DirtyCount() const { return dirty_.Count(); }

 private:
  void BuildTree(uint32_t node, int x0, int y0, int x1, int y1);
  void MarkDirty(uint32_t node);
  void MarkCellDirty(int32_t cell);
  void PushOnCell(int32_t cell, SceneObject& object);
  void RefitDirtyLeaves();
  void InnerSphere(uint32_t node, Z_Vector& centre, float& radius) const;
  void Walk(uint32_t node);
  void ReportCell(uint32_t cell, bool testEach);
  void Report(SceneObject& object);

  float cellWidth_ = 0.0f;
  float cellHeight_ = 0.0f;
  int cellsPerSide_ = 0;
  uint32_t cellCount_ = 0;
  uint32_t nodeCount_ = 0;
  uint32_t firstLeaf_ = 0;
  uint32_t dirtyWords_ = 0;
  std::unique_ptr<SceneObject*[]> cells_;
  std::unique_ptr<Node[]> nodes_;
  std::unique_ptr<uint16_t[]> cellToLeaf_;
  std::unique_ptr<uint16_t[]> leafToCell_;
  std::unique_ptr<uint32_t[]> dirtyBits_;
  // Leaf spheres worked out ahead of a refit, by leaf (index from firstLeaf_).
  struct LeafFit {
    Z_Vector centre;
    float radius;
  };
  std::unique_ptr<LeafFit[]> leafFits_;
  Z_List<Node> dirty_;
  Z_List<void> lists_[kListCount];
};

#pragma once
#include <cstdint>

class UICursorSprite;
struct Z_Color;
struct Z_Vector;

// The battle's mouse cursors. Callers ask for a cursor shape (a small number
// saying what a click would do: scroll left, drag a box, attack, ...) and the
// set maps it, by the interface side, to one of its 99 cursors (index 0..98,
// one per cursor record in use), tinted valid or not, drawn at the pointer in
// front of the interface. The game mouse owns the one set.
class CursorSet {
 public:
  static constexpr int32_t kCount = 99;
  // Shapes that carry behaviour beyond the tables.
  static constexpr int32_t kShapeMiddleDrag = 9, kShapeDragBox = 10, kShapeGearTarget = 34, kShapeSpellTarget = 35;

  // What the special shapes read when they are mapped.
  struct ShapeContext {
    int32_t gearCursor = -1;   // the target checker's gear record's cursor (-1: no checker or record)
    int32_t spellCursor = -1;  // the armed spell record's cursor (-1: none)
    bool pointPassable = false;
    // The middle-drag vector (press minus pointer) in screen pixels, y down.
    float dragX = 0.0f, dragY = 0.0f;
  };
  // The cursor index (0..98) of a shape on a side; -1 when the shape asks
  // for an index outside the set (a record's bad index counts as none).
  static int32_t IndexForShape(int32_t shape, int32_t side, const ShapeContext& context);

  CursorSet() = default;
  ~CursorSet() { Unload(); }
  CursorSet(const CursorSet&) = delete;
  CursorSet& operator=(const CursorSet&) = delete;

  // Loads every cursor whose record exists and is in use; false when a file
  // or sprite cannot be had, or no cursor is current afterwards.
  bool Load();
  void Unload();
  bool IsLoaded() const { return loaded_; }
  bool HasCursor(int32_t index) const;

  // Maps the shape; a new index becomes current with its animation started
  // over; then tinted. False when the index has no cursor (nothing drawn).
  bool SetShape(int32_t shape, bool valid, const ShapeContext& context);
  bool SetShape(int32_t shape, bool valid = true) { return SetShape(shape, valid, ShapeContext{}); }
  int32_t Shape() const { return shape_; }
  bool ShapeValid() const { return valid_; }
  int32_t CurrentIndex() const { return currentIndex_; }
  const UICursorSprite* Current() const;

  // The current cursor at the pointer (pixels, held to the screen) with its
  // animation advanced to now.
  void Update(uint32_t now, int32_t x, int32_t y);
  void SetPosition(int32_t x, int32_t y);
  void SetColor(const Z_Color& colour);
  // Every loaded cursor's sprite laid out again for the render size.
  void Relayout();
  // Queues the current cursor for the interface batch unless hidden.
  void Draw();
  void Show() { hidden_ = false; }
  void Hide() { hidden_ = true; }
  bool IsHidden() const { return hidden_; }

  // Confirms a ground command: effect 110 at the point on side 1, else 109.
  void PlayClickMarker(const Z_Vector& point) const;
  // How an effect is played at a point (the shell's effects).
  static void (*playEffect)(int32_t effect, const Z_Vector& point);

  // 2 picks the first cursor table, any other value the second.
  int32_t side = 1;

 private:
  bool loaded_ = false;
  bool hidden_ = false;
  int32_t currentIndex_ = -1;
  int32_t shape_ = 0;
  bool valid_ = true;
  uint32_t time_ = 0;
  uint32_t files_[kCount] = {};    // cursor cache handles
  uint32_t sprites_[kCount] = {};  // cursor sprite pool handles
};

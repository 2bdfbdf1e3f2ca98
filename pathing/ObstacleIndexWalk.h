#pragma once
// Walks of the two obstacle indexes (units' avoidance discs, buildings'
// footprint objects) with a callable that answers whether to go on.
#include <cstdint>
#include <type_traits>

#include "foundation/Z_Rect.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"

namespace obstacle_index {

template <class F>
void InRect(SpatialIndexes::Which which, const Z_Rect& rect, F&& visit) {
  SpatialIndexes::Get(which).ForEachInRect(
      [](uint32_t value, void* user) { return (*static_cast<std::remove_reference_t<F>*>(user))(value); }, &visit, rect, true);
}

// Every entry InRect visits, in no set order: for visits whose effect no
// order can change (flags only ever cleared, counts). The visit must not
// change the index; it always goes on to the next entry.
template <class F>
void InRectAnyOrder(SpatialIndexes::Which which, const Z_Rect& rect, F&& visit) {
  SpatialIndexes::Get(which).AnyInRect(
      [](uint32_t value, void* user) {
        (*static_cast<std::remove_reference_t<F>*>(user))(value);
        return false;
      },
      &visit, rect);
}

// Every entry InRect visits, in no set order, until a visit answers true:
// for visits that only clear flags, which may stop once nothing is left to
// clear. The visit must not change the index.
template <class F>
void InRectUntil(SpatialIndexes::Which which, const Z_Rect& rect, F&& visit) {
  SpatialIndexes::Get(which).AnyInRect(
      [](uint32_t value, void* user) { return (*static_cast<std::remove_reference_t<F>*>(user))(value); }, &visit,
      rect);
}

// Every entry InRect visits, in no set order, each with its place in
// InRect's order (ranks compare with <, no two alike in one query). The
// visit must not change the index.
template <class F>
void InRectRanked(SpatialIndexes::Which which, const Z_Rect& rect, F&& visit) {
  SpatialIndexes::Get(which).ForEachInRectRanked(
      [](uint32_t value, ObjectIntervalIndex::Rank rank, void* user) {
        (*static_cast<std::remove_reference_t<F>*>(user))(value, rank);
      },
      &visit, rect);
}

template <class F>
void AtPoint(SpatialIndexes::Which which, float x, float y, F&& visit) {
  SpatialIndexes::Get(which).ForEachAtPoint(
      [](uint32_t value, void* user) { return (*static_cast<std::remove_reference_t<F>*>(user))(value); }, &visit, x, y, true);
}

// The rectangle spanned by two points, ordered.
inline Z_Rect Spanned(float ax, float ay, float bx, float by) {
  return Z_Rect(ax < bx ? ax : bx, ay < by ? ay : by, ax < bx ? bx : ax, ay < by ? by : ay);
}

}  // namespace obstacle_index

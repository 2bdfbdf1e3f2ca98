#pragma once
#include <cstdint>

// Walks a straight line through the terrain cells it crosses, calling back
// (column, row, 1, user) for each; false from the callback stops the walk.
// Cells are terrain indexes (no pathing-cell offset): floor(x / cell width),
// floor(y / cell height). Inside the map that is the plain truncation; off the
// map it keeps negative coordinates in negative cells, which the callbacks
// refuse as outside.
using GridCellCallback = bool (*)(int32_t column, int32_t row, int32_t one, void* user);

// The line is first clipped to the map widened by half a cell on every side (so
// a line that leaves the map still visits one refused cell beyond the edge,
// and huge coordinates cannot run for ages); a non-finite coordinate gives
// false without a visit. True when every visited cell was accepted.
bool GridLineWalk(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                  GridCellCallback callback, void* user);
// The two halves of the walk on an unclipped line, chosen by its major axis.
bool GridLineWalkXMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user);
bool GridLineWalkYMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user);

// Every cell of a row from one column to another inclusive, stepping towards
// the second; false at the first refusal, else the last call's answer.
bool WalkCellRow(int32_t fromColumn, int32_t toColumn, int32_t row, GridCellCallback callback, void* user);
// The same along a column.
bool WalkCellColumn(int32_t fromRow, int32_t toRow, int32_t column, GridCellCallback callback, void* user);

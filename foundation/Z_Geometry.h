#pragma once
#include <cstdint>

struct Z_Vector;
struct Z_Plane;
struct Z_LineSegment;
struct Z_Rect;
struct Z_Segment2D;
struct Z_Point2D;

// Geometric tests on points, segments, triangles and spheres.

// The point of segment {A, B} nearest p; beyond an end, that end (all four floats).
void ClosestPointOnSegment(const Z_LineSegment& segment, const Z_Vector& p, Z_Vector& out);
// p projected on the infinite line through the segment; w = 1. A segment
// whose ends coincide gives its start.
void ProjectPointOnLine(const Z_LineSegment& segment, const Z_Vector& p, Z_Vector& out);

// True when p lies inside the triangle seen along normal, each edge allowed
// tolerance (compared with the edge's cross product · normal). A triangle
// wound counter-clockwise about the normal contains its interior.
bool PointInTriangle(const Z_Vector& normal, const Z_Vector& p, const Z_Vector& v0, const Z_Vector& v1,
                     const Z_Vector& v2, float tolerance);
// ray = {origin, direction}; out = the plane crossing (written when t >= 0).
bool IntersectRayTriangle(const Z_LineSegment& ray, const Z_Vector& v0, const Z_Vector& v1, const Z_Vector& v2,
                          const Z_Plane& plane, Z_Vector& out);
bool IntersectSegmentTriangle(const Z_Plane& plane, const Z_Vector& a, const Z_Vector& b, const Z_Vector& v0,
                              const Z_Vector& v1, const Z_Vector& v2, Z_Vector& out);
// Closest point of the triangle to p; true (and out written) when its squared
// distance is strictly below radius².
bool SphereTouchesTriangle(const Z_Vector& v0, const Z_Vector& v1, const Z_Vector& v2, const Z_Vector& p,
                           float radius, Z_Vector& out);

float BoundingRadius(const Z_Vector* points, const Z_Vector& centre, uint32_t count);
// Each point counted at z − h and z + h.
float BoundingRadiusVertical(const Z_Vector* points, const Z_Vector& centre, uint32_t count, float h);
// Grows the sphere (centre, radius) to hold the sphere (p, r).
void MergeSphere(Z_Vector& centre, float& radius, const Z_Vector& p, float r);

// Crossing of two 2-D segments; ends within tolerance of each other count.
// parallel is set (and false returned) for exactly parallel segments.
bool IntersectSegments2D(const Z_Segment2D& a, const Z_Segment2D& b, bool& parallel, float tolerance,
                         Z_Point2D& point);
// The same with the point as (x, y, 0) in a vector; w untouched.
bool IntersectSegments2DVector(const Z_Segment2D& a, const Z_Segment2D& b, bool& parallel, float tolerance,
                               Z_Vector& point);
// First hit of the segment from (x0, y0) to (x1, y1) with the rectangle
// (whose fields need not be ordered).
bool IntersectSegmentRect2D(float x0, float y0, float x1, float y1, const Z_Rect& rect, Z_Point2D& hit);
bool IntersectsSegmentRect2D(float x0, float y0, float x1, float y1, const Z_Rect& rect);

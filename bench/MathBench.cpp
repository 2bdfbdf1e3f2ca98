/*
 * Times the basic vector maths: transforming points, multiplying and inverting matrices,
 * interpolating quaternions and testing a ray against an oriented box. The matrix benches take
 * their input from SomePose, which joins a rotation and a translation. Inputs are set up ahead of
 * the timed loops, and results go through DoNotOptimize or ClobberMemory so that the compiler
 * can't drop the work.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

namespace {

Z_Matrix SomePose(float angle) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{1, 2, 3, 1}, q, angle);
  return Z_Matrix(Z_Vector{4, -5, 6, 1}, q);
}

}  // namespace

static void BM_TransformPoints(benchmark::State& state) {
  const Z_Matrix m = SomePose(0.7f);
  std::vector<Z_Vector> points(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = Z_Vector{static_cast<float>(i), static_cast<float>(i) * 0.5f, 1.0f, 1.0f};
  for (auto _ : state) {
    // Points are changed in place, so each pass starts from the positions the last one left.
    for (Z_Vector& p : points) Z_Matrix::TransformPointFast(m, p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TransformPoints)->Arg(1024)->Arg(65536);

static void BM_MatrixProduct(benchmark::State& state) {
  Z_Matrix a = SomePose(0.3f);
  const Z_Matrix b = SomePose(1.1f);
  for (auto _ : state) {
    // The result is also the left operand, so each product has to wait for the one before.
    Z_Matrix::Multiply(a, a, b);
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MatrixProduct);

static void BM_MatrixInvert(benchmark::State& state) {
  const Z_Matrix m = SomePose(0.9f);
  for (auto _ : state) {
    // Invert changes its object, so each iteration starts from a fresh copy.
    Z_Matrix inv = m;
    benchmark::DoNotOptimize(inv.Invert());
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_MatrixInvert);

static void BM_Slerp(benchmark::State& state) {
  Z_Quaternion a, b, out;
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 1}, a, 0.2f);
  Z_Quaternion::FromAxisAngle(Z_Vector{1, 1, 0, 1}, b, 2.0f);
  float t = 0;
  for (auto _ : state) {
    Z_Quaternion::SlerpFast(a, b, out, t);
    // The reset comes one step late: the last t of a sweep lies just above 1.
    t = t > 1.0f ? 0.0f : t + 0.001f;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Slerp);

static void BM_OrientedBoxRay(benchmark::State& state) {
  Z_OrientedBox box;
  box.SetCentreAndExtents(Z_Vector{5, 5, 0, 1}, Z_Vector{2, 1, 1, 1});
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 1}, box.orientation, 0.6f);
  const Z_Vector origin{-5, 5, 0, 1}, dir{1, 0, 0, 1};
  Z_Vector hit;
  // The origin shares the box centre's y and z, so the ray along x passes through the centre
  // whatever the box's turn about z.
  for (auto _ : state) benchmark::DoNotOptimize(box.IntersectRay(origin, dir, hit, true));
}
BENCHMARK(BM_OrientedBoxRay);

/*
 * Tests the key-based curves for positions and rotations: their tangents, evaluation between keys,
 * and loading. Keys are added first and ComputeTangents is called after them; on a position curve
 * with arc length on, the length tables are there afterwards. To test loading, a built curve is
 * described through the kit, sometimes altered, written to bytes and handed to Load. Evaluation
 * answers false when the keys it needs are not there, and leaves the output as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_PositionCurve.h"
#include "foundation/Z_RotationCurve.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "tools/kit/KitCurve.h"

namespace {

// Three keys on the X axis, unevenly spaced (the curve stays monotone):
// parameter and length disagree.
void BuildLine(Z_PositionCurve& c, bool arcLength) {
  // The segments are 1 and 2 long, so parameter 1 of 2 lies at length 1 of 3. The keys go in
  // before ComputeTangents, since adding one drops the tables.
  c.SetArcLength(arcLength);
  c.AddKey(Z_Vector{0, 0, 0, 1});
  c.AddKey(Z_Vector{1, 0, 0, 1});
  c.AddKey(Z_Vector{3, 0, 0, 1});
  c.ComputeTangents(true);
}

Z_Quaternion AboutZ(float radians) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(kAxisZ, q, radians);
  return q;
}

std::vector<uint8_t> Bytes(const kit::PositionCurveDesc& d) {
  Z_ByteWriter w;
  kit::WritePositionCurve(w, d);
  return w.Bytes();
}

}  // namespace

TEST(PositionCurve, TwoKeysAndClampedParameters) {
  Z_PositionCurve c;
  Z_Vector out{7, 7, 7, 9};
  EXPECT_FALSE(c.EvaluateNormalized(0.5f, out));
  c.AddKey(Z_Vector{1, 2, 3, 1});
  EXPECT_FALSE(c.EvaluateNormalized(0.5f, out));
  EXPECT_EQ(out.x, 7.0f);
  c.AddKey(Z_Vector{5, 2, -1, 1});
  // Only the first key gets a tension: P1 − P0 is (4, 0, −4), which halves to 2 and −2 there and
  // stays 4 in x at the second key.
  c.KeyByIndex(0)->tension = 0.5f;
  c.ComputeTangents(false);
  // The phantom points make both tangents (P1 − P0)·(1 − tension).
  EXPECT_FLOAT_EQ(c.KeyByIndex(0)->tangent.x, 4 * 0.5f);
  EXPECT_FLOAT_EQ(c.KeyByIndex(0)->tangent.z, -4 * 0.5f);
  EXPECT_FLOAT_EQ(c.KeyByIndex(1)->tangent.x, 4.0f);

  // Two keys span parameters 0 to 1; −3 gives the first key and 8 the last.
  ASSERT_TRUE(c.Evaluate(out, -3));
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.w, 9.0f);  // w is not written
  ASSERT_TRUE(c.Evaluate(out, 1));
  EXPECT_EQ(out.x, 5.0f);
  ASSERT_TRUE(c.Evaluate(out, 8));
  EXPECT_EQ(out.z, -1.0f);
  EXPECT_EQ(c.KeyByIndex(2), nullptr);
}

TEST(PositionCurve, TensionContinuityBiasMode) {
  Z_PositionCurve card, tcb;
  for (Z_PositionCurve* c : {&card, &tcb}) {
    c->AddKey(Z_Vector{0, 0, 0, 1});
    c->AddKey(Z_Vector{2, 3, 0, 1});
    c->AddKey(Z_Vector{5, 1, 0, 1});
    c->AddKey(Z_Vector{6, 6, 2, 1});
  }
  tcb.SetMode(2);
  tcb.ComputeTangents(false);
  card.ComputeTangents(false);
  // With tension, continuity and bias 0 both tangent forms agree.
  for (float t : {0.3f, 1.5f, 2.9f}) {
    Z_Vector a, b;
    ASSERT_TRUE(card.Evaluate(a, t));
    ASSERT_TRUE(tcb.Evaluate(b, t));
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
  }
  // Continuity splits the incoming and outgoing tangents.
  tcb.KeyByIndex(1)->continuity = 0.5f;
  tcb.ComputeTangents(false);
  const Z_PositionKey* k = tcb.KeyByIndex(1);
  // in = 0.25·(P − prev) + 0.75·(next − P), out = 0.75·(P − prev) + 0.25·(next − P)
  EXPECT_FLOAT_EQ(k->inTangent.x, 0.25f * 2 + 0.75f * 3);
  // With steps of 2 and 3 around the key this is 2.75 coming in and 2.25 going out.
  EXPECT_FLOAT_EQ(k->outTangent.x, 0.75f * 2 + 0.25f * 3);
  EXPECT_EQ(k->inTangent.w, 1.0f);
}

TEST(PositionCurve, ArcLengthTables) {
  Z_PositionCurve c;
  BuildLine(c, true);
  ASSERT_EQ(c.ArcTableCount(), 2u);
  EXPECT_NEAR(c.TotalLength(), 3.0f, 0.01f);
  EXPECT_EQ(c.KeyByIndex(2)->length, c.TotalLength());
  // Entries hold the length from the start of the curve: the last one of the first table is the
  // length at the second key.
  EXPECT_EQ(c.ArcTable(0)[99], c.KeyByIndex(1)->length);
  EXPECT_EQ(c.ParameterAtLength(0), 0.0f);
  EXPECT_EQ(c.ParameterAtLength(c.TotalLength()), 2.0f);
  EXPECT_EQ(c.ParameterAtLength(-5), 0.0f);

  Z_Vector byLength, byParameter;
  ASSERT_TRUE(c.EvaluateNormalized(0.5f, byLength));
  EXPECT_NEAR(byLength.x, 1.5f, 0.01f);  // half the length, not parameter 1
  Z_PositionCurve plain;
  BuildLine(plain, false);
  EXPECT_EQ(plain.ArcTableCount(), 0u);
  ASSERT_TRUE(plain.EvaluateNormalized(0.5f, byParameter));
  EXPECT_NEAR(byParameter.x, 1.0f, 1e-5f);

  // Adding a key drops the tables; a copy carries them.
  Z_PositionCurve copy;
  copy = c;
  EXPECT_EQ(copy.ArcTableCount(), 2u);
  EXPECT_EQ(copy.ParameterAtLength(2.0f), c.ParameterAtLength(2.0f));
  c.AddKey(Z_Vector{20, 0, 0, 1});
  EXPECT_EQ(c.ArcTableCount(), 0u);
}

TEST(PositionCurve, ZeroLengthSegmentGivesAFiniteParameter) {
  Z_PositionCurve c;
  c.SetArcLength(true);
  c.AddKey(Z_Vector{0, 0, 0, 1});
  c.AddKey(Z_Vector{0, 0, 0, 1});
  c.AddKey(Z_Vector{4, 0, 0, 1});
  c.ComputeTangents(true);
  // The first two keys coincide. Dividing by a zero difference between lengths would give NaN or
  // infinity, so lengths at and just past the start are tried.
  for (float s : {0.0f, 0.001f, 2.0f}) EXPECT_TRUE(std::isfinite(c.ParameterAtLength(s))) << s;
}

TEST(PositionCurve, FileRoundTripByTimeAndByLength) {
  Z_PositionCurve built;
  BuildLine(built, true);
  built.SetMode(2);
  built.SetDuration(2500);
  // The mode changes how tangents are formed, so they are computed again before the curve is
  // described.
  built.ComputeTangents(true);
  const auto bytes = Bytes(kit::DescribePositionCurve(built));
  // Two tables of 100 four-byte entries and three keys of 84 bytes: 18 + 8 + 800 + 4 + 252 = 1082.
  ASSERT_EQ(bytes.size(), 18u + 8 + 2 * 100 * 4 + 4 + 3 * 84);

  Z_PositionCurve loaded;
  Z_ByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(loaded.Load(r));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(loaded.Duration(), 2500u);
  EXPECT_EQ(loaded.Mode(), 2u);
  // EvaluateNormalized goes by length, while f × 2 covers the parameters 0 to 2. The results are
  // compared exactly, as loading must not lose a bit.
  for (float f : {0.0f, 0.2f, 0.5f, 0.77f, 1.0f}) {
    Z_Vector a, b;
    ASSERT_TRUE(built.EvaluateNormalized(f, a));
    ASSERT_TRUE(loaded.EvaluateNormalized(f, b));
    EXPECT_EQ(a.x, b.x) << f;
    ASSERT_TRUE(built.Evaluate(a, f * 2));
    ASSERT_TRUE(loaded.Evaluate(b, f * 2));
    EXPECT_EQ(a.x, b.x) << f;
  }
}

TEST(PositionCurveDeathTest, OtherVersionIsFatal) {
  Z_PositionCurve built;
  BuildLine(built, false);
  auto desc = kit::DescribePositionCurve(built);
  desc.version = 100;
  const auto bytes = Bytes(desc);
  // The body runs in a child process. Load is expected to end it with code 1; if it returned,
  // exit(0) would make the check fail.
  EXPECT_EXIT(
      {
        Z_PositionCurve c;
        Z_ByteReader r(bytes.data(), bytes.size());
        c.Load(r);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Tried to load invalid Version.");
}

// Tables are later indexed as key count − 1 tables of 100 entries.
TEST(PositionCurve, LoadRefusesTablesOfTheWrongShape) {
  Z_PositionCurve built;
  BuildLine(built, true);
  const auto good = kit::DescribePositionCurve(built);
  struct Case {
    const char* what;
    kit::PositionCurveDesc desc;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change) {
    Case c{what, good};
    change(c.desc);
    cases.push_back(c);
  };
  add("one table too many", [](auto& d) {
    // The entries are resized along with the count, so the data is complete and only the shape is
    // wrong.
    d.tableCount = 3;
    d.tables.resize(300, 1.0f);
  });
  add("one table too few", [](auto& d) {
    d.tableCount = 1;
    d.tables.resize(100);
  });
  add("short tables", [](auto& d) {
    d.entriesPerTable = 99;
    d.tables.resize(198);
  });
  add("huge count, no data", [](auto& d) {
    // 0x40000000 tables × 100 entries × 4 bytes is 100 × 2^32, which is 0 in 32-bit arithmetic, so
    // a size worked out that way would seem to fit.
    d.tableCount = 0x40000000u;
    d.tables.clear();
  });
  add("tables without keys", [](auto& d) {
    d.tableCount = 0;
    d.tables.clear();
    d.keys.clear();
  });
  for (const auto& c : cases) {
    const auto bytes = Bytes(c.desc);
    Z_PositionCurve loaded;
    Z_ByteReader r(bytes.data(), bytes.size());
    EXPECT_FALSE(loaded.Load(r)) << c.what;
    EXPECT_EQ(loaded.ArcTableCount(), 0u) << c.what;
    Z_Vector out;
    loaded.EvaluateNormalized(0.5f, out);  // must not read a table
  }
}

TEST(PositionCurve, ShortReadKeepsTheKeysReadSoFar) {
  Z_PositionCurve built;
  BuildLine(built, false);
  const auto bytes = Bytes(kit::DescribePositionCurve(built));
  Z_PositionCurve loaded;
  // Ten bytes short cuts into the third 84-byte key, so the first two stay.
  Z_ByteReader r(bytes.data(), bytes.size() - 10);
  EXPECT_FALSE(loaded.Load(r));
  EXPECT_EQ(loaded.KeyCount(), 2u);
  // Keys named by a file but missing are answered, not dereferenced.
  auto desc = kit::DescribePositionCurve(built);
  // The second key now claims index 7, so index 1 is empty, and parameter 0.5 needs keys 0 and 1.
  desc.keys[1].index = 7;
  const auto gap = Bytes(desc);
  Z_ByteReader g(gap.data(), gap.size());
  ASSERT_TRUE(loaded.Load(g));
  Z_Vector out{5, 5, 5, 1};
  EXPECT_FALSE(loaded.Evaluate(out, 0.5f));
  EXPECT_EQ(out.x, 5.0f);
}

TEST(PositionCurve, LoadFromAFileLeavesThePositionAfterTheCurve) {
  char tmpl[] = "/tmp/vorns-curve-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  platform::SetBaseFolder(root);
  ASSERT_TRUE(platform::SetCurrentFolder(root));
  Z_PositionCurve a, b;
  BuildLine(a, true);
  b.AddKey(Z_Vector{0, 0, 0, 1});
  b.AddKey(Z_Vector{0, 5, 0, 1});
  b.ComputeTangents(false);
  // Three curves lie back to back, the middle one without keys, so each Load has to stop exactly
  // where its curve ends.
  Z_ByteWriter w;
  kit::WritePositionCurve(w, kit::DescribePositionCurve(a));
  kit::WriteRotationCurve(w, kit::DescribeRotationCurve(Z_RotationCurve()));
  kit::WritePositionCurve(w, kit::DescribePositionCurve(b));
  // The stream is a temporary: it is flushed and closed at the end of the statement, before the
  // file is opened below.
  std::ofstream(root + "/curves.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(w.Data()), static_cast<std::streamsize>(w.Size()));

  Z_File f;
  ASSERT_TRUE(f.Open(Z_String("curves.bin")));
  Z_PositionCurve first, second;
  Z_RotationCurve middle;
  ASSERT_TRUE(first.Load(f));
  ASSERT_TRUE(middle.Load(f));
  ASSERT_TRUE(second.Load(f));
  EXPECT_EQ(first.ArcTableCount(), 2u);
  EXPECT_EQ(middle.KeyCount(), 0u);
  Z_Vector out;
  ASSERT_TRUE(second.Evaluate(out, 1));
  EXPECT_EQ(out.y, 5.0f);
  f.Close();
  platform::SetBaseFolder("");
  std::filesystem::remove_all(root);
}

TEST(RotationCurve, ShortArcMappingAndEvaluation) {
  Z_RotationCurve c;
  Z_Quaternion out{0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_FALSE(c.EvaluateNormalized(0.3f, out));
  EXPECT_EQ(out.w, 0.5f);
  const Z_Quaternion q1 = AboutZ(1.0f);
  c.AddKey(AboutZ(0.2f));
  c.AddKey(Z_Quaternion{-q1.w, -q1.x, -q1.y, -q1.z});  // the same turn on the long arc
  c.AddKey(AboutZ(2.0f));
  c.ComputeTangents();
  // q and −q are the same turn. The key pointing away from its neighbour has been negated, so the
  // curve does not go the long way round.
  EXPECT_EQ(c.KeyByIndex(1)->rotation, q1);  // stored negated

  const struct {
    float t, angle;
  } keys[] = {{0, 0.2f}, {1, 1.0f}, {2, 2.0f}, {-1, 0.2f}, {5, 2.0f}};
  for (auto k : keys) {
    // The parameter comes first and the output second here, the reverse of the position curve.
    ASSERT_TRUE(c.Evaluate(k.t, out));
    const Z_Quaternion e = AboutZ(k.angle);
    EXPECT_NEAR(std::fabs(Z_Quaternion::Dot(out, e)), 1.0f, 2e-5f) << k.t;
  }
  // Between keys the turn stays about Z and between the key angles.
  ASSERT_TRUE(c.Evaluate(0.5f, out));
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  // For a turn about Z, z is sin(angle / 2) and w is cos(angle / 2).
  const float angle = 2 * std::atan2(out.z, out.w);
  EXPECT_GT(angle, 0.2f);
  EXPECT_LT(angle, 1.0f);
  Z_Quaternion mid;
  ASSERT_TRUE(c.EvaluateNormalized(0.5f, mid));
  ASSERT_TRUE(c.Evaluate(1.0f, out));
  EXPECT_NEAR(mid.z, out.z, 1e-5f);
}

TEST(RotationCurve, IdentityKeysStayFinite) {
  Z_RotationCurve c;
  // An identity key has a zero vector part, so scaling it to a unit axis would divide by zero.
  c.AddKey(Z_Quaternion{});
  c.AddKey(AboutZ(1.0f));
  c.AddKey(Z_Quaternion{});
  c.ComputeTangents();
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f}) {
    Z_Quaternion out;
    ASSERT_TRUE(c.Evaluate(t, out));
    EXPECT_TRUE(std::isfinite(out.w) && std::isfinite(out.z)) << t;
    EXPECT_NEAR(out.x, 0.0f, 1e-6f) << t;  // still a turn about Z
    EXPECT_NEAR(out.y, 0.0f, 1e-6f) << t;
  }
  Z_Quaternion out;
  ASSERT_TRUE(c.Evaluate(0, out));
  EXPECT_NEAR(out.w, 1.0f, 1e-5f);
}

TEST(RotationCurve, FileRoundTripAndVersion) {
  Z_RotationCurve built;
  built.SetMode(2);
  built.AddKey(AboutZ(0.1f));
  Z_Quaternion tilted;
  // One key is off the Z axis, so that x and y carry values through the file too.
  Z_Quaternion::FromAxisAngle(Z_Vector{1, 1, 0, 1}, tilted, 0.8f);
  built.AddKey(tilted);
  built.AddKey(AboutZ(-1.0f));
  built.ComputeTangents();
  auto desc = kit::DescribeRotationCurve(built);
  Z_ByteWriter w;
  kit::WriteRotationCurve(w, desc);
  ASSERT_EQ(w.Size(), 16u + 3 * 96);
  Z_RotationCurve loaded;
  Z_ByteReader r(w.Data(), w.Size());
  ASSERT_TRUE(loaded.Load(r));
  for (float f : {0.0f, 0.3f, 0.6f, 1.0f}) {
    Z_Quaternion a, b;
    ASSERT_TRUE(built.EvaluateNormalized(f, a));
    ASSERT_TRUE(loaded.EvaluateNormalized(f, b));
    EXPECT_EQ(a, b) << f;
  }
  desc.version = 100;
  Z_ByteWriter old;
  kit::WriteRotationCurve(old, desc);
  Z_ByteReader o(old.Data(), old.Size());
  // Another version is refused with false and no keys, where the position curve ends the process.
  EXPECT_FALSE(loaded.Load(o));
  EXPECT_EQ(loaded.KeyCount(), 0u);
  // One byte short spoils only the third key; the two whole ones before it stay.
  Z_ByteReader shortReader(w.Data(), w.Size() - 1);
  EXPECT_FALSE(loaded.Load(shortReader));
  EXPECT_EQ(loaded.KeyCount(), 2u);
}

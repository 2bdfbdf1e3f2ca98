// The saved forms of the math types through Z_File.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_File.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"

namespace {

// Each test gets its own new folder, set as both the base folder and the current one, so the bare
// names passed to Z_File reach the same files that Put writes under root_.
class MathFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array rather
    // than a pointer to a literal.
    char tmpl[] = "/tmp/vorns-mathfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    platform::SetBaseFolder(root_);
    ASSERT_TRUE(platform::SetCurrentFolder(root_));
  }
  void TearDown() override {
    platform::SetBaseFolder("");
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void Put(const char* name, const Z_ByteWriter& w) {
    std::ofstream(root_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.Data()), static_cast<std::streamsize>(w.Size()));
  }
  std::string root_;
};

TEST_F(MathFileTest, RoundTripsThroughAFile) {
  Z_BitArray bits;
  bits.Allocate(70);
  bits.Set(69, true);
  Z_OrientedBox box;
  box.SetCentreAndExtents(Z_Vector{1, 2, 3, 1}, Z_Vector{4, 5, 6, 1});
  box.orientation = Z_Quaternion{0, 1, 0, 0};
  const Z_AxisBox axis(Z_Vector{1, 1, 1, 1}, Z_Vector{7, 8, 9, 1});
  const Z_ColorFloat colour(0.1f, 0.2f, 0.3f, 0.4f);
  {
    Z_File f;
    ASSERT_TRUE(f.Create(Z_String("forms.bin")));
    ASSERT_TRUE(bits.Save(f) && box.Save(f) && axis.Save(f) && colour.Save(f));
    ASSERT_TRUE(f.Close());
  }
  Z_File f;
  ASSERT_TRUE(f.Open(Z_String("forms.bin")));
  uint64_t size = 0;
  ASSERT_TRUE(f.GetSize(size));
  // 120 bytes in all. The bit array takes 8 + 12, the 12 being three 32-bit words for 70 bits.
  EXPECT_EQ(size, 8u + 12 + 48 + 32 + 20);
  Z_BitArray bits2;
  Z_OrientedBox box2;
  Z_AxisBox axis2;
  Z_ColorFloat colour2;
  // Loads must follow the order of the saves, since each form starts where the previous one ended.
  ASSERT_TRUE(bits2.Load(f, 70) && box2.Load(f) && axis2.Load(f) && colour2.Load(f));
  EXPECT_TRUE(bits2.Test(69));
  EXPECT_EQ(bits2.SetCount(), 1u);
  EXPECT_EQ(box2.orientation, box.orientation);
  EXPECT_EQ(axis2.centre.z, 9.0f);
  EXPECT_TRUE(colour2 == colour);
  // A failed load must leave its target as it was.
  Z_ColorFloat kept(1, 1, 1, 1);
  EXPECT_FALSE(kept.Load(f));  // at the end
  EXPECT_TRUE((kept == Z_ColorFloat(1, 1, 1, 1)));
}

TEST_F(MathFileTest, BitArrayFromAFileChecksItsCount) {
  Z_ByteWriter w;
  w.WriteU32(0);
  w.WriteU32(0xFFFFFFE0u);  // a bit count the file cannot hold
  w.WriteU32(0);
  Put("bad.bin", w);
  Z_File f;
  ASSERT_TRUE(f.Open(Z_String("bad.bin")));
  Z_BitArray bits;
  EXPECT_FALSE(bits.Load(f, Z_BitArray::kAnyBitCount));
  EXPECT_EQ(bits.BitCount(), 0u);
  // Back to the start, so that this refusal comes from the count and not from the file position.
  ASSERT_TRUE(f.Seek(0));
  EXPECT_FALSE(bits.Load(f, 32));  // not the expected size
}

}  // namespace

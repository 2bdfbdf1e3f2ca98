#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "render/Z_MeshCache.h"
#include "render/Z_ModelDataCache.h"
#include "render/Z_SkeletonCache.h"
#include "render/Z_SkinWeightsCache.h"
#include "tools/kit/KitModelDemo.h"

namespace {

// Loose files under a folder, engine paths with backslashes.
class FolderSource : public Z_ResourceSource {
 public:
  explicit FolderSource(std::filesystem::path root) : root_(std::move(root)) {}
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override {
    std::string p;
    for (char16_t c : path) p.push_back(c == u'\\' ? '/' : char(c));
    std::ifstream in(root_ / p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }
  bool ReadEntry(Z_Archive*, uint32_t, std::vector<uint8_t>&) override { return false; }

 private:
  std::filesystem::path root_;
};

TEST(ModelDemo, EveryDemoModelLoadsAndBinds) {
  const auto dir = std::filesystem::temp_directory_path() / ("vorns-model-demo-" + std::to_string(::getpid()));
  std::string error;
  ASSERT_TRUE(kit::WriteModelDemo(dir.string(), error)) << error;
  FolderSource src(dir);
  Z_ModelDataCache models;
  Z_SkeletonCache skeletons;
  Z_MeshCache meshes;
  Z_SkinWeightsCache weights;
  models.SetSource(&src);
  skeletons.SetSource(&src);
  meshes.SetSource(&src);
  weights.SetSource(&src);
  skeletons.Setup(200);
  meshes.Init(0x2 | 0x10 | 0x40 | 0x100, 5000);

  for (const char16_t* name : {u"Models\\unit.zmd", u"Models\\building.zmd", u"Models\\tree.zmd"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    Z_ModelData* d = models.Acquire(name);
    ASSERT_NE(d, nullptr) << models.LastError();
    const Z_Skeleton* skel = skeletons.Acquire(d->GetSkeletonReference()->path);
    ASSERT_NE(skel, nullptr) << skeletons.LastError();
    std::string reason;
    EXPECT_TRUE(d->CheckSkeleton(*skel, reason)) << reason;
    for (uint32_t i = 0; i < d->meshes.size(); ++i) {
      const Z_Mesh* mesh = meshes.Acquire(d->meshes[i].meshes.refs[0].path);
      ASSERT_NE(mesh, nullptr) << meshes.LastError();
      EXPECT_TRUE(d->CheckMeshAnimations(i, mesh->GetAnimationCount(), reason)) << reason;
      const Z_SkinWeights* w = weights.Acquire(d->meshes[i].weights[0].path);
      ASSERT_NE(w, nullptr) << weights.LastError();
      EXPECT_TRUE(w->CheckBinding(*mesh, skel, reason)) << reason;
    }
    EXPECT_EQ(d->subModels.size() + d->effects.size() + d->cloths.size(), 1u);
    EXPECT_TRUE(d->HasAnimation(0));
  }
  // The unit's walk carries it one unit forward per cycle.
  Z_StoredVector delta;
  skeletons.Acquire(u"Skeletons\\unit.zsk")->GetAnimation(0)->GetRootDelta(0, delta);
  EXPECT_FLOAT_EQ(delta.y, 1.0f);
  std::filesystem::remove_all(dir);
}

}  // namespace

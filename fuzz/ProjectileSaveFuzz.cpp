// Any bytes given to the projectile engine's saved-block reader load or fail
// cleanly: a failed load leaves no projectile, no record and no type held; a
// loaded block flies on, saves, and loads again from what it saved.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/QvxWriter.h"

namespace {

Z_Random g_sync;

// The demo projectile types, in an archive written once for the run.
bool SetUp() {
  char folder[] = "/tmp/vorns-projectile-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string path = std::string(folder) + "/Projectiles.QVX";
  kit::QvxWriter w;
  for (const kit::ProjectileDesc& d : kit::DemoProjectiles()) w.Add(u"", u"p.proj", kit::BuildProjectile(d), false);
  std::string error;
  if (!w.WriteFile(path, error)) return false;
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String(path.c_str()), true);
  unlink(path.c_str());
  rmdir(folder);
  if (!archive) return false;
  ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, Z_Archive::FromHandle(archive));
  ProjectileEngine::Init(nullptr, &g_sync);
  return true;
}

void Empty() {
  if (ProjectileEngine::LiveCount() || ProjectileEngine::InstancesInUse() || ProjectileTypeTable::TypesInUse())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  if (!ready) std::abort();
  Z_ByteReader in(data, size);
  if (!ProjectileEngine::Load(in)) {
    Empty();
    return 0;
  }
  for (uint32_t t = 0; t < 5; ++t) {
    const ProjectileInstance* first = ProjectileEngine::Live(0);
    const uint32_t base = first ? first->launchTime : 0;
    ProjectileEngine::Tick(base + 100 * t);
    ProjectileEngine::UpdatePresentation(base + 100 * t + 50);
  }
  Z_ByteWriter out;
  ProjectileEngine::Save(out);
  Z_ByteReader again(out.Data(), out.Size());
  if (!ProjectileEngine::Load(again)) std::abort();
  ProjectileEngine::ClearAll();
  Empty();
  return 0;
}

// fuzz-projectile-corpus <folder>: writes kit projectile type files of every
// layout version into folder/projectile, and saved projectile blocks of the
// demo types in flight into folder/projectilesave.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "fuzz/CorpusFile.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/QvxWriter.h"

// Works in two stages. The first writes each demo type in every version, with its records varied
// by a running number. The second packs the unvaried demo types into a temporary archive, starts
// the type table and engine on it, and saves the engine's state at intervals while projectiles
// fly. The save target builds its archive from the same demo types, so the type numbers in these
// blocks mean the same there.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-projectile-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path types = std::filesystem::path(argv[1]) / "projectile";
  const std::vector<kit::ProjectileDesc> demo = kit::DemoProjectiles();
  int n = 0;
  for (float version : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
    // A copy, since the changes below must not reach the demo list that the archive is built from
    // later.
    for (kit::ProjectileDesc d : demo) {
      d.version = version;
      // Each record form: a listed impact and one flight event of each trigger.
      kit::ProjectileImpactDesc r;
      r.surface = 8;
      // The running number n is not reset between versions, so the variants mix. For example, n =
      // 5 gives mode 1, key version 1 and shape 1, and leaves the slots alone.
      r.mode = uint32_t(n % 4);
      r.eventSwitch = 0;
      r.eventBytes = {1, 0, 0, 0};
      d.impacts = {r};
      for (uint32_t trigger = 0; trigger < 3; ++trigger) {
        kit::ProjectileEventDesc e;
        e.eventSwitch = 0;
        e.trigger = trigger;
        e.eventBytes = {2, 0, 0, 0};
        e.seconds[0] = 1;
        e.distance[0] = 2.0f;
        d.events.push_back(e);
      }
      if (!d.visual.empty()) d.visual[0].keyVersion = n % 2 ? 1 : 2;
      if (n % 3 == 0 && !d.visual.empty()) d.visual[0].slots.resize(6);
      if (n % 5 == 0) d.shape = 1;
      WriteSeed(types, "v" + std::to_string(n++), kit::BuildProjectile(d));
    }
  }

  // Saved blocks: the demo types launched and flown a while.
  char folder[] = "/tmp/vorns-projectile-corpus-XXXXXX";
  // mkdtemp replaces the X's in place, so folder must be a writable array and holds the real name
  // only after this call.
  if (!mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/Projectiles.QVX";
  kit::QvxWriter w;
  for (const kit::ProjectileDesc& d : demo) w.Add(u"", u"p.proj", kit::BuildProjectile(d), false);
  std::string error;
  if (!w.WriteFile(path, error)) return 1;
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String(path.c_str()), true);
  if (!archive) return 1;
  // The engine keeps working with this generator through its pointer, so it has to live until
  // Shutdown.
  Z_Random sync;
  ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, Z_Archive::FromHandle(archive));
  ProjectileEngine::Init(nullptr, &sync);
  const std::filesystem::path saves = std::filesystem::path(argv[1]) / "projectilesave";
  for (uint32_t t = 0; t <= 3000; t += 100) {
    // Launches come before the tick and the save of the same step, so even the block for t = 0
    // follows a launch of each type. Seven rounds are launched, at 0 to 3000, and four blocks
    // saved, at 0, 1000, 2000 and 3000.
    if (t % 500 == 0)
      for (int32_t type = 0; type < int32_t(demo.size()); ++type)
        ProjectileEngine::Launch(type, t, Z_Vector{15.0f, 3.0f * float(type), 0.0f, 1.0f},
                                 Z_Vector{0.0f, 0.0f, 2.0f, 1.0f});
    ProjectileEngine::Tick(t);
    if (t % 1000 == 0) {
      Z_ByteWriter out;
      ProjectileEngine::Save(out);
      WriteSeed(saves, "t" + std::to_string(t), out.Bytes());
    }
  }
  // The engine stops before the archive behind its types is closed. The file goes before the
  // folder, as rmdir removes only an empty one.
  ProjectileEngine::Shutdown();
  Z_Archive::Close(archive);
  unlink(path.c_str());
  rmdir(folder);
  return 0;
}

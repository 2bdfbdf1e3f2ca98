/*
 * Runs each projectile as a pair of pooled instances: a simulation copy stepped by Tick with the
 * synchronised generator, and a presentation copy stepped per frame with a local one. Launch takes
 * the pair and one type reference; Tick steps the first copy and hands its flight to the second;
 * Remove gives everything back. The live list holds simulation copies only, and these own the
 * visual objects, while Draw takes the pose from the linked copy. Nothing can be launched before
 * Init has been given a synchronised generator.
 */
#include "effects/ProjectileEngine.h"

#include <cmath>
#include <memory>
#include <new>

#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileType.h"
#include "effects/ProjectileTypeTable.h"
#include "effects/ProjectileVisuals.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Random.h"
#include "platform/Clock.h"

namespace {

// The smallest saved instance record: its fixed fields with empty lists.
constexpr uint64_t kRecordMin = 4 * 6 + 4 + 7 * 16 + 2 * 64 + 3 * 16 + 1 + 8 + 2 + 4 + 16 + 4 * 6 + 1 + 4 + 4 + 1 +
                                4 + 4 + 4 + 28 + 16;

// free points into blocks, so the two have to be emptied together.
struct Engine {
  bool ready = false;
  Z_Random* synchronised = nullptr;
  Z_Random local;
  uint32_t nextId = 0;
  std::vector<ProjectileInstance*> live;  // simulation copies, in launch order
  std::vector<std::unique_ptr<ProjectileInstance[]>> blocks;
  std::vector<ProjectileInstance*> free;
  uint32_t inUse = 0;
  std::vector<Effect*> impactEffects;
};

Engine& E() {
  static Engine engine;
  return engine;
}

ProjectileInstance* TakeInstance() {
  Engine& e = E();
  if (e.free.empty()) {
    std::unique_ptr<ProjectileInstance[]> block(new (std::nothrow) ProjectileInstance[ProjectileEngine::kInstanceBlock]);
    if (!block) return nullptr;
    e.free.reserve(e.free.size() + ProjectileEngine::kInstanceBlock);
    // Pushed from last to first, so block[0] is handed out first.
    for (uint32_t i = ProjectileEngine::kInstanceBlock; i-- > 0;) e.free.push_back(&block[i]);
    // Moving the owner leaves the array where it is, so the pointers just listed stay valid.
    e.blocks.push_back(std::move(block));
  }
  ProjectileInstance* p = e.free.back();
  e.free.pop_back();
  p->Reset();
  ++e.inUse;
  return p;
}

// Accepts null because a failed Launch or LoadOne passes on a first copy that may not exist.
void GiveBack(ProjectileInstance* p) {
  if (!p) return;
  p->link = nullptr;
  p->type = nullptr;
  E().free.push_back(p);
  --E().inUse;
}

// The removal steps: the release hook, the visual objects, the type
// reference (given back here and nowhere else), then both records.
void Remove(ProjectileInstance* sim) {
  // The hook runs first, while type, link and objects are still in place.
  ProjectileEngine::Hooks().onReleased(*sim);
  sim->ReleaseObjects();
  ProjectileTypeTable::Release(sim->type);
  // The link goes before its owner, since giving back the simulation copy clears the pointer to
  // it.
  GiveBack(sim->link);
  GiveBack(sim);
}

// Compacts the list in place and keeps its order. Without a visual provider the entries are just
// dropped.
void DestroyImpactEffects(bool onlyFinished, uint32_t time) {
  Engine& e = E();
  size_t kept = 0;
  for (Effect* effect : e.impactEffects) {
    if (onlyFinished && ProjectileEngine::Visuals() && !ProjectileEngine::Visuals()->IsEffectFinished(effect, time)) {
      e.impactEffects[kept++] = effect;
    } else if (ProjectileEngine::Visuals()) {
      ProjectileEngine::Visuals()->DestroyEffect(effect);
    }
  }
  e.impactEffects.resize(kept);
}

// Recurses once, so the bytes run: simulation record, 1, type index, presentation record, 0,
// presentation's struck handles, simulation's struck handles.
void WriteCopy(Z_ByteWriter& out, const ProjectileInstance& p, const ProjectileInstance* presentation) {
  p.WriteRecord(out);
  out.WriteU8(presentation ? 1 : 0);
  if (presentation) {
    out.WriteU32(uint32_t(presentation->type->index));
    WriteCopy(out, *presentation, nullptr);
  }
  out.WriteU32(uint32_t(p.struckHandles.size()));
  for (uint32_t h : p.struckHandles) out.WriteU32(h);
}

bool ReadStruck(Z_ByteReader& in, ProjectileInstance& p, uint32_t version) {
  p.struckHandles.clear();
  // Version 1 records have no such list.
  if (version < 2) return true;
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  p.struckHandles.resize(count);
  for (uint32_t& h : p.struckHandles)
    if (!in.ReadU32(h)) return false;
  return true;
}

bool ReadTypeIndex(Z_ByteReader& in, uint32_t& index) {
  return in.ReadU32(index) && index < ProjectileTypeTable::kTypeCount && index < ProjectileTypeTable::Count();
}

// One saved projectile: its simulation copy with the presentation copy
// inside. The new records are in the live list as soon as they exist, so a
// failure part-way gives everything back through ClearAll.
bool LoadOne(Z_ByteReader& in) {
  Engine& e = E();
  uint32_t index = 0;
  if (!ReadTypeIndex(in, index)) return false;
  ProjectileType* type = ProjectileTypeTable::Acquire(int32_t(index));
  if (!type) return false;
  ProjectileInstance* sim = TakeInstance();
  ProjectileInstance* shown = sim ? TakeInstance() : nullptr;
  if (!shown) {
    // The pair is not in the live list yet, so ClearAll could not reach it.
    GiveBack(sim);
    ProjectileTypeTable::Release(type);
    return false;
  }
  sim->type = shown->type = type;
  sim->link = shown;
  shown->link = sim;
  e.live.push_back(sim);

  uint32_t version = 0, shownVersion = 0, shownIndex = 0;
  uint8_t present = 0, shownPresent = 0;
  // The simulation copy must carry a presentation copy (1), and that one must carry none (0).
  if (!sim->ReadRecord(in, version) || !in.ReadU8(present) || present != 1) return false;
  if (!ReadTypeIndex(in, shownIndex) || shownIndex != index) return false;
  if (!shown->ReadRecord(in, shownVersion) || !in.ReadU8(shownPresent) || shownPresent != 0) return false;
  if (!ReadStruck(in, *shown, shownVersion) || !ReadStruck(in, *sim, version)) return false;
  sim->type = shown->type = type;
  // Overrides the saved flags, and does so before RestartKeys, because only a copy with flag 1
  // takes visual objects there.
  sim->simulation = 1;
  shown->simulation = 0;
  if (sim->hitLimit == 0) sim->hitLimit = 1;
  if (shown->hitLimit == 0) shown->hitLimit = 1;
  // Key states are not saved: both copies start again from the first keys.
  sim->RestartKeys(*e.synchronised);
  shown->RestartKeys(e.local);
  return true;
}

}  // namespace

ProjectileHooks ProjectileEngine::hooks_ = ProjectileHooks::Defaults();
ProjectileVisuals* ProjectileEngine::visuals_ = nullptr;
float ProjectileEngine::gravity_ = ProjectileInstance::kGravity;

void ProjectileEngine::Init(ProjectileVisuals* visuals, Z_Random* synchronised) {
  // Runs before visuals_ and hooks_ change, so objects still held go back to the provider they
  // came from.
  ClearAll();
  Engine& e = E();
  visuals_ = visuals;
  e.synchronised = synchronised;
  e.local.Seed(uint32_t(platform::PerformanceCounter()));
  gravity_ = ProjectileInstance::kGravity;
  hooks_ = ProjectileHooks::Defaults();
  e.ready = synchronised != nullptr;
}

// Also frees the pool's memory, so an instance pointer kept across this call is dead.
void ProjectileEngine::EndBattle() {
  ClearAll();
  Engine& e = E();
  e.free.clear();
  e.blocks.clear();
  e.inUse = 0;
}

void ProjectileEngine::Shutdown() {
  // Has to come first: removing projectiles uses the hooks, the provider and the type table that
  // go below.
  EndBattle();
  Engine& e = E();
  e.ready = false;
  visuals_ = nullptr;
  e.synchronised = nullptr;
  hooks_ = ProjectileHooks::Defaults();
  ProjectileTypeTable::Shutdown();
}

bool ProjectileEngine::IsReady() { return E().ready; }
Z_Random& ProjectileEngine::LocalRandom() { return E().local; }
Z_Random* ProjectileEngine::SynchronisedRandom() { return E().synchronised; }

ProjectileInstance* ProjectileEngine::Launch(int32_t typeIndex, uint32_t launchTime, const Z_Vector& target,
                                             const Z_Vector& from) {
  Engine& e = E();
  if (!e.ready || !ProjectileTypeTable::IsReady()) return nullptr;
  ProjectileType* type = ProjectileTypeTable::Acquire(typeIndex);
  if (!type) return nullptr;
  ProjectileInstance* sim = TakeInstance();
  ProjectileInstance* shown = sim ? TakeInstance() : nullptr;
  if (!shown) {
    GiveBack(sim);
    ProjectileTypeTable::Release(type);
    return nullptr;
  }
  // Ids go in pairs: after a clear, simulation copies get 0, 2, 4 and presentation copies 1, 3, 5.
  sim->id = e.nextId;
  shown->id = e.nextId + 1;
  e.nextId += 2;
  // Needed before Launch, where the first visual key gives objects only to a simulation copy.
  sim->simulation = 1;
  sim->link = shown;
  shown->link = sim;
  sim->Launch(type, launchTime, target, from, *e.synchronised);
  shown->CopyFlightFrom(*sim);
  // Listed only now, so FindById does not find the projectile from within its own launch hooks.
  e.live.push_back(sim);
  return sim;
}

void ProjectileEngine::Release(ProjectileInstance* projectile) {
  Engine& e = E();
  for (size_t i = 0; i < e.live.size(); ++i) {
    // A pointer that is not in the list matches nothing, and the call has no effect.
    if (e.live[i] != projectile) continue;
    e.live.erase(e.live.begin() + long(i));
    Remove(projectile);
    return;
  }
}

void ProjectileEngine::Tick(uint32_t gameTime) {
  Engine& e = E();
  if (!e.ready) return;
  size_t kept = 0;
  // The size is read afresh each round, so a projectile launched from a hook is reached in this
  // same tick. Survivors slide down to kept, which relies on no entry being erased during the
  // loop.
  for (size_t i = 0; i < e.live.size(); ++i) {
    ProjectileInstance* sim = e.live[i];
    // With a lifetime of 5000, age 5000 still gets its step and 5001 is removed. A projectile that
    // finishes in the step below goes at the next tick.
    if (sim->AgeAt(gameTime) > sim->type->lifetime || sim->state == ProjectileInstance::kFinished) {
      Remove(sim);
      continue;
    }
    e.live[kept++] = sim;
    sim->simulation = 1;
    sim->Update(gameTime, *e.synchronised);
    ProjectileInstance* shown = sim->link;
    // From kStruckShown on the presentation copy keeps its own flight instead of being
    // overwritten.
    if (shown->state < ProjectileInstance::kStruckShown) shown->CopyFlightFrom(*sim);
  }
  e.live.resize(kept);
  DestroyImpactEffects(true, gameTime);
}

void ProjectileEngine::UpdatePresentation(uint32_t frameTime) {
  Engine& e = E();
  for (ProjectileInstance* sim : e.live) {
    ProjectileInstance* shown = sim->link;
    shown->simulation = 0;
    // Frames draw from the local generator, so the frame rate does not shift the synchronised
    // sequence.
    shown->Update(frameTime, e.local);
  }
}

void ProjectileEngine::Draw(uint32_t) {
  Engine& e = E();
  if (!visuals_) return;
  for (ProjectileInstance* sim : e.live) {
    const ProjectileInstance& p = *sim->link;
    const ProjectileInstance::Objects& o = sim->objects;
    Z_Matrix world;
    p.WorldMatrix(world);
    // The copy's own clock rather than the argument, so the animation matches the pose.
    const uint32_t time = p.launchTime + p.age;
    // visible holds back the model only; effects are placed either way.
    if (p.visible && p.visual.kind == ProjectileVisualKey::kModel && o.model) {
      Z_Matrix scaled = world;
      scaled.ScaleBy(p.visual.scale, p.visual.scale, p.visual.scale);
      visuals_->DrawModel(o.model, scaled, time, p.tinted != 0, p.tint);
    }
    if (p.visual.kind == ProjectileVisualKey::kEffect && o.effect) visuals_->PlaceEffect(o.effect, world, p.visual.scale);
    for (uint32_t i = 0; i < ProjectileVisualKey::kSlots; ++i) {
      if (!o.attached[i]) continue;
      const int32_t joint = p.visual.key ? p.visual.key->slots[i].joint : -1;
      Z_Matrix at;
      // Without a joint, a model or a joint matrix the effect sits at the projectile itself.
      if (joint < 0 || !o.model || !visuals_->JointMatrix(o.model, uint32_t(joint), time, world, at)) at = world;
      visuals_->PlaceEffect(o.attached[i], at, 1.0f);
    }
  }
  visuals_->FlushModels();
}

ProjectileInstance* ProjectileEngine::FindById(uint32_t id) {
  // This value means no projectile. Ids of presentation copies are not found either, as the list
  // does not hold them.
  if (id == 0xFFFFFFFFu) return nullptr;
  for (ProjectileInstance* p : E().live)
    if (p->id == id) return p;
  return nullptr;
}

void ProjectileEngine::ClearAll() {
  Engine& e = E();
  std::vector<ProjectileInstance*> live;
  // Emptied before the removals, so a release hook that calls back in finds nothing to remove
  // twice.
  live.swap(e.live);
  for (ProjectileInstance* p : live) Remove(p);
  DestroyImpactEffects(false, 0);
  e.nextId = 0;
}

void ProjectileEngine::Save(Z_ByteWriter& out) {
  const Engine& e = E();
  out.WriteU32(kSaveVersion);
  out.WriteU32(uint32_t(e.live.size()));
  for (const ProjectileInstance* p : e.live) {
    out.WriteU32(uint32_t(p->type->index));
    WriteCopy(out, *p, p->link);
  }
  out.WriteU32(e.nextId);
  out.WriteF32(gravity_);
}

bool ProjectileEngine::Load(Z_ByteReader& in) {
  // Comes before the ready test, so a refused load clears as well.
  ClearAll();
  Engine& e = E();
  if (!e.ready) return false;
  uint32_t version = 0, count = 0, nextId = 0;
  float gravity = 0.0f;
  // A record takes at least 437 bytes, so a projectile takes at least 4 + 2 x 438 + 4 = 884. The
  // count is tested against that before the loop starts.
  bool ok = in.ReadU32(version) && version == kSaveVersion && in.ReadU32(count) &&
            in.CanRead(count, 4 + 2 * (kRecordMin + 1) + 4);
  for (uint32_t i = 0; ok && i < count; ++i) ok = LoadOne(in);
  // A gravity that is not a number would carry NaN into every position.
  ok = ok && in.ReadU32(nextId) && in.ReadF32(gravity) && std::isfinite(gravity);
  if (!ok) {
    ClearAll();
    return false;
  }
  // Stored only once the whole form is read, so a failed load leaves gravity as it was.
  e.nextId = nextId;
  gravity_ = gravity;
  return true;
}

// Repeats the order and checks of Load and LoadOne and has to change with them. After a failure
// ids holds the entries read up to then.
bool ProjectileEngine::Parse(Z_ByteReader& in, std::vector<uint32_t>& ids) {
  ids.clear();
  uint32_t version = 0, count = 0, nextId = 0;
  float gravity = 0.0f;
  if (!in.ReadU32(version) || version != kSaveVersion || !in.ReadU32(count) ||
      !in.CanRead(count, 4 + 2 * (kRecordMin + 1) + 4))
    return false;
  // One scratch pair, never linked to the engine.
  std::unique_ptr<ProjectileInstance[]> scratch(new (std::nothrow) ProjectileInstance[2]);
  if (!scratch) return false;
  ProjectileInstance& sim = scratch[0];
  ProjectileInstance& shown = scratch[1];
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = 0, shownIndex = 0, simVersion = 0, shownVersion = 0;
    uint8_t present = 0, shownPresent = 0;
    if (!ReadTypeIndex(in, index) || !sim.ReadRecord(in, simVersion) || !in.ReadU8(present) || present != 1) return false;
    if (!ReadTypeIndex(in, shownIndex) || shownIndex != index) return false;
    if (!shown.ReadRecord(in, shownVersion) || !in.ReadU8(shownPresent) || shownPresent != 0) return false;
    if (!ReadStruck(in, shown, shownVersion) || !ReadStruck(in, sim, simVersion)) return false;
    ids.push_back(sim.id);
  }
  return in.ReadU32(nextId) && in.ReadF32(gravity) && std::isfinite(gravity);
}

uint32_t ProjectileEngine::LiveCount() { return uint32_t(E().live.size()); }

ProjectileInstance* ProjectileEngine::Live(uint32_t i) { return i < E().live.size() ? E().live[i] : nullptr; }

uint32_t ProjectileEngine::ImpactEffectCount() { return uint32_t(E().impactEffects.size()); }

uint32_t ProjectileEngine::InstancesInUse() { return E().inUse; }

void ProjectileEngine::DispatchEvent(const std::vector<uint8_t>& bytes, ProjectileInstance& projectile) {
  // The handlers know a projectile by its game record's index; a projectile
  // without a record is no owner they could resolve.
  const ProjectileRecord* record = ProjectileManager::OwnerOf(projectile);
  (void)ToolScriptExecutor::Dispatch(bytes.data(), uint32_t(bytes.size()),
                                     record ? ToolScriptExecutor::ProjectileOwner(record->index)
                                            : ToolScriptExecutor::kNoOwner);
}

bool ProjectileEngine::AddImpactEffect(Effect* effect) {
  Engine& e = E();
  if (e.impactEffects.size() >= kMaxImpactEffects) {
    if (visuals_) visuals_->DestroyEffect(effect);
    return false;
  }
  e.impactEffects.push_back(effect);
  return true;
}

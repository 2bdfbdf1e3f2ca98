/*
 * Hands out projectile records from a fixed pool and ties each to an engine projectile while it
 * flies. A launch takes the front free record, asks the engine for a projectile and links the two
 * through the record's engine pointer and the projectile's owner pointer. When the engine lets a
 * projectile go, the release hook only marks its record finished; the next tick frees the record
 * and then fires the queued chained shots. Launching at an object also fills a short-lived context
 * that the engine's launch hook can read. All of it works on one static state, so Init must
 * succeed before anything can launch.
 */
#include "effects/ProjectileManager.h"

#include <algorithm>
#include <memory>
#include <new>

#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileWeapon.h"
#include "scene/SceneObject.h"

namespace {

// What the launch hook may ask about the shot in progress. The default values mean that no launch
// at an object is under way.
struct Launch {
  ObjectHandle target = object_handle::kNone;
  int32_t weapon = -1;
  float minRange = 0.0f, maxRange = 0.0f;
};

// The pointers in free, live and current all lead into the records array, so the array must stay
// in place for as long as they are held. Between calls a record is on exactly one of the two
// lists.
struct Manager {
  std::unique_ptr<ProjectileRecord[]> records;
  // Free records, the next one to hand out first; live records in launch order.
  std::deque<ProjectileRecord*> free;
  std::vector<ProjectileRecord*> live;
  std::vector<ProjectileChainRecord> pending;
  ProjectileRecord* current = nullptr;
  Launch context;
  ProjectileManager::Services services;
  std::deque<ProjectileLaunch> requests;
  uint64_t requestCount = 0;
};

// The state is built on first use, so a caller in another file's static initialisation still finds
// it constructed.
Manager& M() {
  static Manager m;
  return m;
}

// A record of the array, or null for any other pointer.
ProjectileRecord* Checked(const void* p) {
  // Compares addresses only and never reads through the pointer, so a stale or foreign owner value
  // can be tested. The remainder test turns down an address inside a record: one and a half
  // records past the start is in range but gives null. Whether the record is live is left to the
  // caller.
  Manager& m = M();
  if (!p || !m.records) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(m.records.get());
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if (at < first || at >= first + ProjectileManager::kRecordCount * sizeof(ProjectileRecord)) return nullptr;
  if ((at - first) % sizeof(ProjectileRecord) != 0) return nullptr;
  return &m.records[(at - first) / sizeof(ProjectileRecord)];
}

void Journal(int32_t weapon, const Z_Vector& target, const Z_Vector& from, int32_t player, float damage, float splash,
             uint32_t elapsed, bool alternate, bool keepTarget, ObjectHandle source) {
  Manager& m = M();
  // Drops the oldest request once the list is full, while requestCount goes on counting. After
  // 5000 requests the list holds the last 4096 and the count reads 5000.
  if (m.requests.size() >= ProjectileManager::kMaxRecorded) m.requests.pop_front();
  ProjectileLaunch& l = m.requests.emplace_back();
  l.type = weapon;
  l.target = target;
  l.source = from;
  l.player = player;
  l.value1 = damage;
  l.value2 = splash;
  l.value3 = elapsed;
  l.value4 = alternate ? 1 : 0;
  l.value5 = keepTarget ? 1 : 0;
  l.sourceObject = source;
  ++m.requestCount;
}

// Erasing, rather than swapping with the last entry, keeps live in launch order.
void Unlink(ProjectileRecord* r) {
  std::vector<ProjectileRecord*>& live = M().live;
  const auto it = std::find(live.begin(), live.end(), r);
  if (it != live.end()) live.erase(it);
}

// The record goes to the front, so the last one freed is the next handed out: with 3, 4, 5 free,
// freeing 1 gives 1, 3, 4, 5. The caller must take it off the live list itself, or it would stand
// on both.
void Free(ProjectileRecord* r) {
  r->Reset();
  M().free.push_front(r);
}

void ClearContext() { M().context = Launch(); }

ProjectileRecord* LaunchFrom(ObjectHandle source, int32_t weapon, const Z_Vector& target, const Z_Vector& from,
                             int32_t player, float damage, float splash, uint32_t elapsed, bool alternate,
                             bool keepTarget) {
  Manager& m = M();
  // Written before the checks below, so a request that finds no free record or no such weapon is
  // still counted.
  Journal(weapon, target, from, player, damage, splash, elapsed, alternate, keepTarget, source);
  if (!m.records || m.free.empty()) return nullptr;
  // A weapon index from an event, a script or a building may name no record.
  ProjectileWeapon w;
  if (!ProjectileWeapon::Get(weapon, w)) return nullptr;
  const int32_t type = alternate ? w.alternateProjectile : w.projectile;
  const uint32_t time = m.services.gameTime ? m.services.gameTime() : 0;

  // The record is only looked at here and popped once the engine has answered, so a failed launch
  // leaves the free list as it was. It is current just for the engine call. Its fields are reset
  // and filled afterwards, so a hook can't read this shot's weapon or player from it, and whatever
  // a hook writes into it is lost.
  ProjectileRecord* r = m.free.front();
  m.current = r;
  ProjectileInstance* p = ProjectileEngine::Launch(type, time, target, from);
  m.current = nullptr;
  if (!p) return nullptr;
  m.free.pop_front();
  r->Reset();
  r->engine = p;
  r->weapon = weapon;
  r->player = player;
  r->source = source;
  // No source gets the marker 0xFFFF instead of a kind read from an empty handle.
  r->sourceKind = source == object_handle::kNone ? 0xFFFFu : uint16_t(object_handle::KindOf(source));
  r->damage = damage;
  r->splashDamage = splash;
  r->elapsed = elapsed;
  r->live = 1;
  p->owner = r;
  // Wipes a target the engine's launch may have set, so the shot has no object to follow.
  if (!keepTarget) {
    m.context.target = object_handle::kNone;
    p->targetHandle = -1;
  }
  uint32_t colour = 0;
  if (m.services.playerColour && m.services.playerColour(player, colour)) {
    p->tinted = 1;
    p->tint = colour;
  }
  // The owner, target and tint were set after the engine had made both copies, so the presentation
  // copy needs them by hand. Sharing the owner lets OwnerOf answer for either copy.
  if (ProjectileInstance* shown = p->link) {
    shown->owner = r;
    shown->targetHandle = p->targetHandle;
    shown->tinted = p->tinted;
    shown->tint = p->tint;
  }
  m.live.push_back(r);
  return r;
}

}  // namespace

bool ProjectileManager::Init(ProjectileVisuals* visuals, Z_Random* synchronised) {
  Manager& m = M();
  ProjectileEngine::Init(visuals, synchronised);
  ProjectileEngine::Hooks().onReleased = &ProjectileManager::OnReleased;
  // A second Init reuses the array, and the loop below puts every record back to its defaults. If
  // the allocation fails, records stays null, and the other entry points test for that.
  if (!m.records) m.records.reset(new (std::nothrow) ProjectileRecord[kRecordCount]);
  if (!m.records) return false;
  m.free.clear();
  m.live.clear();
  for (uint32_t i = 0; i < kRecordCount; ++i) {
    m.records[i] = ProjectileRecord();
    m.records[i].index = i;
    m.free.push_back(&m.records[i]);
  }
  m.pending.clear();
  m.current = nullptr;
  ClearContext();
  m.requests.clear();
  m.requestCount = 0;
  return true;
}

void ProjectileManager::Shutdown() {
  Manager& m = M();
  // The engine goes first, while the records its projectiles name as owners still exist for a
  // release hook to find. The installed services outlive a shutdown.
  if (m.records) ProjectileEngine::Shutdown();
  m.records.reset();
  m.free.clear();
  m.live.clear();
  m.pending.clear();
  m.current = nullptr;
  ClearContext();
  m.requests.clear();
  m.requestCount = 0;
}

bool ProjectileManager::IsReady() { return M().records != nullptr; }
void ProjectileManager::SetServices(const Services& services) { M().services = services; }
const ProjectileManager::Services& ProjectileManager::GetServices() { return M().services; }

// The release hook may run during the engine's EndBattle, but it only marks records and leaves
// live alone, so the loop can then free them all. The launch requests and their count are kept.
void ProjectileManager::EndBattle() {
  Manager& m = M();
  if (!m.records) return;
  ProjectileEngine::EndBattle();
  for (ProjectileRecord* r : m.live) {
    r->Reset();
    m.free.push_back(r);
  }
  m.live.clear();
  // Frees during the battle have shuffled the list. Sorting makes each battle hand out records in
  // the same order, and it relies on Reset keeping the index.
  std::sort(m.free.begin(), m.free.end(),
            [](const ProjectileRecord* a, const ProjectileRecord* b) { return a->index < b->index; });
  m.pending.clear();
  ClearContext();
}

// Unlike a launch at an object, this does not fill the launch context, so hooks get no target or
// ranges from it.
ProjectileRecord* ProjectileManager::LaunchProjectile(const SceneObject* source, int32_t weapon, const Z_Vector& target,
                                                      const Z_Vector& from, int32_t player, float damage,
                                                      float splashDamage, uint32_t elapsed, bool alternate,
                                                      bool keepTarget) {
  return LaunchFrom(source ? source->GetHandle() : object_handle::kNone, weapon, target, from, player, damage,
                    splashDamage, elapsed, alternate, keepTarget);
}

ProjectileRecord* ProjectileManager::LaunchAtObject(int32_t weapon, ObjectHandle target, const Z_Vector& from,
                                                    int32_t player, const SceneObject* source, float damage,
                                                    float splashDamage, uint32_t elapsed, bool alternate) {
  return LaunchAtObjectFrom(weapon, target, from, player, source ? source->GetHandle() : object_handle::kNone, damage,
                            splashDamage, elapsed, alternate);
}

ProjectileRecord* ProjectileManager::LaunchAtObjectFrom(int32_t weapon, ObjectHandle target, const Z_Vector& from,
                                                        int32_t player, ObjectHandle source, float damage,
                                                        float splashDamage, uint32_t elapsed, bool alternate) {
  Manager& m = M();
  Z_Vector aim{};
  // Without an aim point the launch ends here, before the context is touched or the request is
  // recorded.
  if (!m.services.aimPoint || !m.services.aimPoint(target, from, aim)) return nullptr;
  Launch& c = m.context;
  c.target = target;
  c.weapon = weapon;
  // The source's own ranges come first and the weapon record's serve as fallback. A weapon without
  // a record needs no test here, because LaunchFrom looks it up again and refuses it.
  if (!m.services.unitWeaponRanges || !m.services.unitWeaponRanges(source, weapon, c.minRange, c.maxRange)) {
    ProjectileWeapon w;
    ProjectileWeapon::Get(weapon, w);
    c.minRange = w.minRange;
    c.maxRange = w.maxRange;
  }
  // The context has to be complete by now, since the launch hook reads it during this call.
  // Passing true for keepTarget stops LaunchFrom from clearing the target.
  ProjectileRecord* r = LaunchFrom(source, weapon, aim, from, player, damage, splashDamage, elapsed, alternate, true);
  if (r && r->engine) {
    // The engine knows its target by handle: it follows the object it aims at.
    r->engine->targetHandle = int32_t(target);
    if (r->engine->link) r->engine->link->targetHandle = int32_t(target);
  }
  // Cleared after success and failure alike, so a later launch at a plain point can't pick up this
  // target.
  ClearContext();
  return r;
}

// Releasing the engine projectile can call OnReleased, which clears the record's engine pointer.
// The record is therefore unlinked and freed here directly, without waiting for the tick.
void ProjectileManager::ReleaseProjectile(ProjectileRecord* record) {
  ProjectileRecord* r = Checked(record);
  if (!r || !r->live) return;
  if (r->engine) ProjectileEngine::Release(r->engine);
  Unlink(r);
  Free(r);
}

ProjectileRecord* ProjectileManager::FindLiveRecord(int32_t index) {
  Manager& m = M();
  if (!m.records || index < 0 || uint32_t(index) >= kRecordCount) return nullptr;
  ProjectileRecord* r = &m.records[index];
  return r->live ? r : nullptr;
}

// Takes the record from wherever it stands in the free list. It joins the end of live, so a loader
// must restore records in launch order to keep that order. Only the live flag is set; the caller
// fills in the rest, the engine projectile included.
ProjectileRecord* ProjectileManager::RestoreRecord(int32_t index) {
  Manager& m = M();
  if (!m.records || index < 0 || uint32_t(index) >= kRecordCount) return nullptr;
  ProjectileRecord* r = &m.records[index];
  if (r->live) return nullptr;
  const auto it = std::find(m.free.begin(), m.free.end(), r);
  if (it == m.free.end()) return nullptr;
  m.free.erase(it);
  r->Reset();
  r->live = 1;
  m.live.push_back(r);
  return r;
}

void ProjectileManager::Tick(uint32_t gameTime) {
  Manager& m = M();
  if (!m.records) return;
  ProjectileEngine::Tick(gameTime);
  // Closes the gaps in place without changing the order: with A, B, C live and B finished, C moves
  // to slot 1 and kept ends at 2. Nothing called from this loop may add to or remove from live.
  size_t kept = 0;
  for (size_t i = 0; i < m.live.size(); ++i) {
    ProjectileRecord* r = m.live[i];
    if (!r->finished) {
      m.live[kept++] = r;
      continue;
    }
    // The engine removed expired and stopped projectiles itself (its release
    // hook cleared the handle); only a projectile finished by the game (it
    // left the map) is still there to release.
    if (r->engine) ProjectileEngine::Release(r->engine);
    Free(r);
  }
  m.live.resize(kept);

  std::vector<ProjectileChainRecord> chains;
  // Taking the list first means that a chain queued by the engine's tick above fires in this same
  // tick, while one queued by the launches below waits for the next. It also keeps the loop off a
  // vector that could grow under it.
  chains.swap(m.pending);
  const Services& s = m.services;
  // A chain that can't be launched is dropped, not tried again. Without an isActive service every
  // chain is dropped.
  for (ProjectileChainRecord& c : chains) {
    // A shooter that has gone drops its chain; a shot without one (a
    // script's) chains on.
    if (!s.isActive || !s.isActive(c.nextTarget)) continue;
    if (c.source != object_handle::kNone && !s.isActive(c.source)) continue;
    ProjectileRecord* r = LaunchAtObjectFrom(c.weapon, c.nextTarget, c.launchPosition, c.player, c.source, c.damage,
                                             c.splashDamage, c.elapsed, c.alternate != 0);
    if (!r) continue;
    r->previousTarget = c.struck;
    // The new shot carries the chain on: its step is one higher, so a chain queued at step 0 flies
    // as step 1, and candidates that no longer exist are left out.
    if (ProjectileInstance* p = r->engine) {
      p->chainStep = c.chainStep + 1;
      p->candidates.clear();
      for (uint32_t h : c.candidates)
        if (s.isActive(h)) p->candidates.push_back(h);
    }
  }
}

void ProjectileManager::UpdatePresentation(uint32_t frameTime) {
  if (M().records) ProjectileEngine::UpdatePresentation(frameTime);
}

void ProjectileManager::Draw(uint32_t renderTime) {
  if (M().records) ProjectileEngine::Draw(renderTime);
}

ProjectileRecord* ProjectileManager::CurrentRecord() { return M().current; }
ObjectHandle ProjectileManager::ContextTarget() { return M().context.target; }
int32_t ProjectileManager::ContextWeapon() { return M().context.weapon; }
float ProjectileManager::ContextMinRange() { return M().context.minRange; }
float ProjectileManager::ContextMaxRange() { return M().context.maxRange; }

ProjectileRecord* ProjectileManager::OwnerOf(const ProjectileInstance& projectile) {
  return Checked(projectile.owner);
}

bool ProjectileManager::ProjectileMatrix(int32_t index, Z_Matrix& out) {
  const ProjectileRecord* r = FindLiveRecord(index);
  if (!r || !r->engine) return false;
  // Prefers the presentation copy, which moves every frame, and falls back to the simulation copy
  // when there is no link.
  const ProjectileInstance* shown = r->engine->link ? r->engine->link : r->engine;
  shown->WorldMatrix(out);
  return true;
}

void ProjectileManager::QueueChain(ProjectileChainRecord&& chain) { M().pending.push_back(std::move(chain)); }

void ProjectileManager::OnReleased(ProjectileInstance& projectile) {
  ProjectileRecord* r = OwnerOf(projectile);
  // Both copies name the same owner, so this lets only the copy the record holds finish it. A
  // projectile whose record has since gone to another shot is ignored too.
  if (!r || r->engine != &projectile) return;
  r->finished = 1;
  r->engine = nullptr;
  if (M().services.notifyGear) M().services.notifyGear(projectile, object_handle::kNone, nullptr);
}

uint32_t ProjectileManager::LiveCount() { return uint32_t(M().live.size()); }
uint32_t ProjectileManager::FreeCount() { return uint32_t(M().free.size()); }

std::vector<uint32_t> ProjectileManager::FreeOrder() {
  std::vector<uint32_t> out;
  for (const ProjectileRecord* r : M().free) out.push_back(r->index);
  return out;
}

void ProjectileManager::RestoreLaunchState(ProjectileRecord* current, ObjectHandle target) {
  // A pointer that is not a record of the pool becomes null.
  M().current = Checked(current);
  M().context.target = target;
}

bool ProjectileManager::OrderFreeList(const uint32_t* indices, uint32_t count) {
  Manager& m = M();
  // With the count equal to the number of free records, and each index in range, not live and not
  // seen before, the list must name every free record once. For free records 4, 7 and 9, the order
  // 9, 4, 4 fails on the repeat and 9, 4 on the count. The old order is dropped only after all
  // checks pass.
  if (!m.records || count != m.free.size()) return false;
  std::vector<uint8_t> seen(kRecordCount, 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (indices[i] >= kRecordCount || seen[indices[i]]) return false;
    const ProjectileRecord& r = m.records[indices[i]];
    if (r.live) return false;
    seen[indices[i]] = 1;
  }
  m.free.clear();
  for (uint32_t i = 0; i < count; ++i) m.free.push_back(&m.records[indices[i]]);
  return true;
}

ProjectileRecord* ProjectileManager::LiveAt(uint32_t i) { return i < M().live.size() ? M().live[i] : nullptr; }

const std::vector<ProjectileChainRecord>& ProjectileManager::PendingChains() { return M().pending; }

void ProjectileManager::ReplacePendingChains(std::vector<ProjectileChainRecord>&& chains) {
  M().pending = std::move(chains);
}

uint32_t ProjectileManager::PendingChainCount() { return uint32_t(M().pending.size()); }
const std::deque<ProjectileLaunch>& ProjectileManager::Launches() { return M().requests; }
uint64_t ProjectileManager::LaunchCount() { return M().requestCount; }

/*
 * Gives map objects walkable surfaces and then joins those surfaces for pathing. An object's
 * walkable mesh is reduced to positions, corner indices and one mask per triangle, built into a
 * set in world space and completed with route tables from the model archive. The object and its
 * set then refer to each other, by id and by handle. Connections are made in a separate step over
 * the sets that exist by then, so BuildSurfaces has to run before ConnectSurfaces. Nothing is
 * stored here: the state lives in the static pathing managers.
 */
#include "game/WalkableObjects.h"

#include <cstdio>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/Trace.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/RegionMap.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/Z_Mesh.h"
#include "render/Z_RenderContext.h"
#include "render/Z_SkinnedMesh.h"

namespace {

// The first mesh flagged walkable wins and later ones are ignored, so an object has at most one
// surface. Empty mesh slots are skipped.
const Z_Mesh* WalkableMesh(Object& object) {
  Z_ModelInstance* model = object.GetModelInstance();
  if (!object.IsModelCreated() || !model) return nullptr;
  for (uint32_t i = 0; i < model->GetMeshCount(); ++i) {
    const Z_SkinnedMesh* skinned = model->GetMesh(i);
    const Z_Mesh* mesh = skinned ? skinned->GetMesh() : nullptr;
    if (mesh && (mesh->GetFlags() & Z_Mesh::kWalkable)) return mesh;
  }
  return nullptr;
}

// The route tables' entry: the definition's entry name with ".wsrt" in
// place of its extension.
bool ReadRouteTables(Z_Archive* models, int32_t modelId, std::vector<uint8_t>& out) {
  Z_String name;
  if (!models || modelId < 0 || !models->GetEntryName(modelId, name)) return false;
  std::u16string text(name.GetWide(), size_t(name.GetLength()));
  const size_t dot = text.rfind(u'.');
  // A dot counts as an extension only after the last backslash: "a.b\bridge" becomes
  // "a.b\bridge.wsrt", not "a.wsrt".
  const size_t slash = text.rfind(u'\\');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) text.resize(dot);
  text += u".wsrt";
  int32_t index = -1;
  if (!models->FindEntry(Z_String(text.c_str()), index)) return false;
  const Z_Archive::EntryHandle entry = models->OpenEntry(index);
  if (entry == 0) return false;
  uint64_t size = 0;
  // The read below takes a 32-bit length, so a larger entry is refused instead of being cut short
  // by the cast. From here failures go through ok, so that the entry is closed on every path.
  bool ok = models->SizeOfOpenEntry(entry, size) && size <= 0xFFFFFFFFull;
  if (ok) {
    out.resize(size);
    ok = size == 0 || models->ReadOpenEntry(entry, out.data(), uint32_t(size), 1);
  }
  models->CloseEntry(entry);
  return ok;
}

}  // namespace

bool WalkableObjects::BuildSurface(Object& object, Z_Archive* models) {
  const Z_Mesh* mesh = WalkableMesh(object);
  if (!mesh) return false;
  const std::vector<Z_Vector>& positions = mesh->GetPositions();
  const std::vector<uint32_t>& positionOf = mesh->GetVertexIndices(Z_Mesh::kPositions);
  const std::vector<uint16_t>& indices = mesh->GetIndices();
  const uint32_t triangles = mesh->GetTriangleCount();
  // Widened before multiplying: in 32 bits 1431655766 triangles times 3 would wrap to 2 and pass
  // the test.
  if (positions.empty() || uint64_t(triangles) * 3 > indices.size()) return false;
  // Corners as position indices, so that corners shared by value are one.
  std::vector<uint32_t> corners(uint64_t(triangles) * 3);
  for (uint64_t k = 0; k < corners.size(); ++k) {
    const uint32_t v = indices[k];
    // An empty table means that vertices and positions share one numbering. Otherwise an index
    // past the table rejects the whole mesh.
    if (!positionOf.empty() && v >= positionOf.size()) return false;
    corners[k] = positionOf.empty() ? v : positionOf[v];
  }
  // The mesh is handed out const, but its triangle records have to be built before GetTriangles is
  // read below.
  const_cast<Z_Mesh*>(mesh)->BuildTriangles();
  // Triangles without a record keep mask 0.
  std::vector<uint32_t> masks(triangles, 0);
  const std::vector<Z_MeshTriangle>& records = mesh->GetTriangles();
  for (uint32_t t = 0; t < triangles && t < records.size(); ++t) masks[t] = records[t].value;

  std::vector<uint8_t> tables;
  // Read before a set is created, so an object without tables leaves nothing to discard.
  if (!ReadRouteTables(models, object.GetModelResourceId(), tables)) {
    trace::Line("walkable surfaces", "an object's route tables are missing: no surface");
    return false;
  }
  Z_Matrix world;
  object.GetWorldMatrix(world);
  WalkableSurfaceSet* set = WalkableSurfaceManager::CreateSet();
  // The tables are loaded only into a set that was built; if either step fails the set goes back
  // to the manager.
  if (!set->Build(positions.data(), uint32_t(positions.size()), corners.data(), masks.data(), triangles, world) ||
      !set->LoadRouteTables(tables.data(), tables.size())) {
    WalkableSurfaceManager::DiscardSet(set);
    trace::Line("walkable surfaces", "an object's surface failed to load");
    return false;
  }
  // Linked both ways only after full success. WalkableSurfaceTriangles relies on the pair: it
  // skips a set whose owner no longer holds its id.
  set->ownerHandle = object.handle;
  object.SetWalkableSurface(set->id);
  return true;
}

uint32_t WalkableObjects::BuildSurfaces(ObjectManager& objects) {
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  // Without a render context the archive is null, so each object fails at its route tables and the
  // count is 0.
  Z_Archive* models = context ? Z_Archive::FromHandle(context->GetArchive(Z_RenderContext::kModels)) : nullptr;
  uint32_t made = 0;
  for (auto* n = objects.ActiveList().Head(); n; n = n->next)
    if (BuildSurface(*n->value, models)) ++made;
  return made;
}

void WalkableObjects::ConnectSurfaces() {
  ConnectionSetManager::Init();
  DynamicNeighborManager::Init();
  const uint32_t made = WalkableSurfaceManager::CreateConnectionSets();
  // The connections are already made; the rest only gathers totals for the trace.
  if (!trace::Enabled()) return;
  uint32_t pieces = 0, items = 0;
  for (const ConnectionSet* set : ConnectionSetManager::UsedSets()) pieces += set->PieceCount();
  const RegionMap& map = *RegionMap::Global(0);
  for (uint16_t id = 0; id < map.RegionCount(); ++id)
    if (const RegionNode* region = map.GetRegionById(id)) items += region->attachedCount;
  char text[128];
  std::snprintf(text, sizeof text, "%u sets, %u connection sets, %u pieces, %u region items",
                WalkableSurfaceManager::SetCount(), made, pieces, items);
  trace::Line("walkable surfaces", text);
}

void WalkableObjects::Reset() {
  ConnectionSetManager::Reset();
  DynamicNeighborManager::Reset();
  WalkableSurfaceManager::Reset();
}

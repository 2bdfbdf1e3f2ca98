/*
 * Collects draws in a fixed array of items and issues them together in Flush. Add fills the next
 * item, copies its material into a table shared by equal materials, and puts the item on the order
 * list. Flush sorts that list, sets the state for each item, draws it and empties the queue while
 * keeping the arrays for reuse. The order list points into the items array, so items must not be
 * freed while the list is still to be walked.
 */
#include "render/Z_DrawQueue.h"

#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexDeclarationManager.h"

Z_DrawQueue::Item::Item() { world.Identity(); }

Z_DrawQueue::Z_DrawQueue() { format.Reset(); }

Z_DrawQueue::~Z_DrawQueue() { Free(); }

void Z_DrawQueue::Init(uint32_t formatCode, uint32_t newCapacity, bool deferAllocation) {
  Reset();
  capacity = newCapacity;
  format.SetFormat(formatCode);
  if (!deferAllocation) Allocate();
}

void Z_DrawQueue::Allocate() {
  if (items || capacity == 0) return;
  items = std::make_unique<Item[]>(capacity);
  materials = std::make_unique<Z_Material[]>(capacity);
  // One slot more than the 16 codes copied at most, so a zero always follows the last code; the
  // call below is given no count.
  uint32_t codes[17] = {};
  uint32_t n = format.elementCount < 16 ? format.elementCount : 16;
  for (uint32_t i = 0; i < n; ++i) codes[i] = format.elements[i];
  declaration = n ? Z_VertexDeclarationManager::CreateVertexDeclaration(codes) : 0;
  for (uint32_t i = 0; i < capacity; ++i) items[i].streams.declaration = declaration;
  order.Init(capacity, 0);
}

void Z_DrawQueue::Free() {
  items.reset();
  materials.reset();
  if (declaration) Z_VertexDeclarationManager::DeleteVertexDeclaration(declaration);
  declaration = 0;
}

void Z_DrawQueue::Reset() {
  Free();
  format.Reset();
  capacity = count = materialCount = 0;
  currentMaterial = -1;
  order.FreeAll();
}

int32_t Z_DrawQueue::FindMaterial(const Z_Material* material) {
  if (!material || !materials) return -1;
  // Equal materials share one index, which lets Flush skip repeated material changes. Each Add
  // brings at most one new material, so through Add the table cannot fill before the items do.
  for (uint32_t i = 0; i < materialCount; ++i)
    if (materials[i].IsEqual(*material)) return int32_t(i);
  if (materialCount >= capacity) return -1;
  materials[materialCount].Copy(*material);
  return int32_t(materialCount++);
}

Z_DrawQueue::Item* Z_DrawQueue::Add(uint32_t primitiveCount, float key, uint32_t textureFactor,
                                    const Z_Material* material, const Z_Matrix& world, HZINDEXBUFFER indices,
                                    Z_StreamSet** streams, uint32_t primitive) {
  if (streams) *streams = nullptr;
  if (!items) return nullptr;
  // The flush empties the queue, so this draw then takes item 0.
  if (count >= capacity) Flush();
  Item& item = items[count];
  item.world = world;
  item.primitive = primitive;
  item.primitiveCount = primitiveCount;
  item.key = key;
  item.textureFactor = textureFactor;
  item.material = FindMaterial(material);
  item.indices = indices;
  // The stream set still holds what the item's last use put there. The caller must fill it before
  // the next Flush, which a later Add on a full queue also triggers.
  if (streams) *streams = &item.streams;
  order.Add(&item);
  ++count;
  return &item;
}

void Z_DrawQueue::Flush() {
  if (count == 0) return;
  order.Sort(true);
  bool first = true;
  Z_List<Item>::Node* node = nullptr;
  for (Item* item = order.FirstNode(node); item; item = order.NextNode(node)) {
    // The two distances lie 5000 apart: key 1 gives 0 and 5000, key 0.5 gives -2500 and 2500.
    Z_Rasterizer::SetFogDistances(item->key * 5000.0f - 5000.0f, item->key * 5000.0f);
    // An item without a material has index -1, the same as the idle currentMaterial. Without
    // first, such an item at the head would skip the default material and draw with whatever was
    // set before.
    if (first || item->material != currentMaterial) {
      if (item->material < 0) {
        Z_Material none;
        none.SetAsCurrentMaterial();
      } else {
        materials[item->material].SetAsCurrentMaterial();
      }
      currentMaterial = item->material;
      first = false;
    }
    Z_Rasterizer::SetTextureFactor(item->textureFactor);
    Z_Rasterizer::SetWorldMatrix(item->world);
    if (item->primitive == 4)
      Z_Rasterizer::DrawTriangleList(item->streams, item->indices, 0, item->primitiveCount);
    else if (item->primitive == 5)
      Z_Rasterizer::DrawTriangleStrip(item->streams, item->indices, 0, item->primitiveCount);
  }
  count = 0;
  materialCount = 0;
  currentMaterial = -1;
  order.RemoveAll();
}

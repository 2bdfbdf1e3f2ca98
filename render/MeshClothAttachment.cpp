/*
 * Ties pooled cloth simulations to model instances through one static list of heap-allocated
 * links. The setters store a value and count a change only when it differs, and of the three only
 * the scale is passed on to the cloth. Removing a link frees the link alone, so its simulation has
 * to be handed back separately through ReleaseSimulation.
 */
#include "render/MeshClothAttachment.h"

#include "render/Z_Cloth.h"
#include "render/Z_ClothSystem.h"

Z_List<MeshClothAttachment::Link> MeshClothAttachment::links_;

Z_Cloth* MeshClothAttachment::CreateSimulation() { return Z_ClothSystem::Allocate(); }

void MeshClothAttachment::ReleaseSimulation(Z_Cloth* cloth) { Z_ClothSystem::ReleaseCloth(cloth); }

MeshClothAttachment::Link* MeshClothAttachment::CreateLink(Z_Cloth* cloth, const void* instance,
                                                           const Z_Mesh* mesh) {
  if (!cloth) return nullptr;
  // The list is sized once, on the first link made with a cloth.
  static bool ready = false;
  if (!ready) {
    links_.Init(Z_ClothSystem::kPoolSize, 64);
    ready = true;
  }
  Link* link = new Link;
  link->cloth = cloth;
  link->instance = instance;
  link->mesh = mesh;
  link->scale = cloth->Scale();
  if (!links_.Add(link)) {
    delete link;
    return nullptr;
  }
  return link;
}

void MeshClothAttachment::RemoveLink(Link* link) {
  // A link not in the list is ignored before it is dereferenced, so removing the same pointer
  // twice does not delete twice.
  auto* node = link ? links_.FindNode(link) : nullptr;
  if (!node) return;
  links_.Remove(node);
  delete link;
}

void MeshClothAttachment::RemoveAll() {
  // The links are deleted while the nodes still lead to them; emptying the list first would lose
  // the pointers.
  for (auto* node = links_.Head(); node; node = node->next) delete node->value;
  links_.RemoveAll();
}

void MeshClothAttachment::SetScale(Link* link, float scale) {
  if (!link || link->scale == scale) return;
  link->scale = scale;
  if (link->cloth) link->cloth->SetScale(scale);
  ++link->changes;
}

void MeshClothAttachment::SetPosition(Link* link, const Z_Vector& position) {
  if (!link || link->position == position) return;
  link->position = position;
  ++link->changes;
}

void MeshClothAttachment::SetRotation(Link* link, const Z_Quaternion& rotation) {
  if (!link || link->rotation == rotation) return;
  link->rotation = rotation;
  ++link->changes;
}

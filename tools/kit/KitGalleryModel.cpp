/*
 * Builds the gallery's textured box as separate pieces: a model definition, its mesh, one material
 * and one plain texture. The definition holds no geometry or colour itself; it names the mesh by
 * path and the other two by archive entry, so each piece must be stored where those constants
 * point.
 */
#include "tools/kit/KitGalleryModel.h"

#include "foundation/Z_ByteWriter.h"
#include "render/Z_ModelData.h"
#include "tools/kit/KitMaterial.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

std::vector<uint8_t> BuildDemoGalleryModel() {
  Z_ModelData d;
  d.identifier = 8;
  Z_ModelMeshEntry e;
  Z_ResourceRef mesh;
  mesh.path = kDemoGalleryModelMeshPath;
  e.meshes.levels = {0};
  e.meshes.refs = {mesh};
  e.weights = {{}};
  d.meshes = {e};
  d.defaultMeshVisibility[0] = 1;
  Z_ResourceRefList material;
  // With byEntry set, the reference is a number in the archive and its path stays empty; the mesh
  // reference above works the other way, by path.
  material.byEntry = 1;
  material.levels = {0};
  material.refs = {{kDemoGalleryModelMaterial, u""}};
  d.materialSets = {material};
  d.defaultMaterialSet = 0;
  Z_ModelTextureRecord face;
  face.textures.byEntry = 1;
  face.textures.levels = {0};
  face.textures.refs = {{kDemoGalleryModelTexture, u""}};
  // Marks slot 0 as the one this texture fills, which is also the slot the gallery's model view
  // replaces.
  face.slots[0] = 1;
  d.textures = {face};
  d.defaultTextures[0] = 0;
  return WriteModel(d);
}

std::vector<uint8_t> BuildDemoGalleryModelMesh() {
  constexpr float h = kDemoGalleryModelHalfSide;
  // Per face: its outward normal and two in-plane axes (u, v) whose cross
  // product is the normal, so the corners below wind outward.
  struct Face {
    Vec4 n, u, v;
  };
  const Face faces[6] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},  {{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
      {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}},  {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
      {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},  {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
  };
  MeshDesc d;
  d.name = u"gallerybox";
  d.setDims = {2};
  d.vertexCount = 24;
  d.values.diffuse = {0xFFFFFFFFu};
  // The four corners of a face cover the whole texture.
  d.values.sets[0] = {0, 1, 1, 1, 0, 0, 1, 0};
  const float su[4] = {-1, 1, -1, 1}, sv[4] = {-1, -1, 1, 1};
  for (uint32_t f = 0; f < 6; ++f) {
    const Face& F = faces[f];
    d.values.normals.push_back(F.n);
    for (uint32_t c = 0; c < 4; ++c) {
      // Starts at the face's centre and steps along both axes. For the first face, corner 0 is (1,
      // -1, -1) and corner 3 is (1, 1, 1).
      d.values.positions.push_back({h * (F.n.x + su[c] * F.u.x + sv[c] * F.v.x),
                                    h * (F.n.y + su[c] * F.u.y + sv[c] * F.v.y),
                                    h * (F.n.z + su[c] * F.u.z + sv[c] * F.v.z), 1.0f});
      // Each vertex picks from the value lists separately: its own position, the face's normal,
      // the single white colour and the corner's texture coordinate. Face 2 thus uses positions 8
      // to 11, normal 2 and coordinates 0 to 3.
      d.vertexIndex[0].push_back(f * 4 + c);
      d.vertexIndex[1].push_back(f);
      d.vertexIndex[2].push_back(0);
      d.vertexIndex[4].push_back(c);
    }
    const uint16_t b = uint16_t(f * 4);
    // Both triangles run counter-clockwise seen from outside; for face 1 they are 4, 5, 7 and 4,
    // 7, 6. Swapping two corners would turn a triangle inward.
    const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 3), b, uint16_t(b + 3), uint16_t(b + 2)};
    d.indices.insert(d.indices.end(), tri, tri + 6);
  }
  return WriteMesh(d);
}

void AddDemoGalleryModelMaterial(QvxWriter& writer) {
  MaterialDesc m;
  // Colour and alpha from the texture alone: select argument 1, the texture.
  m.stages[0] = {2, 2, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[1].colorOp = 1;
  Z_ByteWriter bytes;
  WriteMaterial(bytes, m, 3.0f);
  while (writer.Count() < kDemoGalleryModelMaterial) writer.AddAbsent();
  writer.Add(u"Materials", u"GalleryBox.matl", bytes.Bytes(), true);
}

void AddDemoGalleryModelTexture(QvxWriter& writer) {
  constexpr int kSide = 32;
  std::vector<uint8_t> face;
  const uint32_t rgb = kDemoGalleryModelFaceColor;
  for (int i = 0; i < kSide * kSide; ++i) face.insert(face.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255});
  while (writer.Count() < kDemoGalleryModelTexture) writer.AddAbsent();
  writer.Add(u"Textures", u"GalleryBox.tga", BuildTga(kSide, kSide, 32, face), true);
}

}  // namespace kit

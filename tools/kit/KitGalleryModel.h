#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

class QvxWriter;

// The gallery's model view shows a textured box: every face carries the
// whole of texture slot 0 (its own face picture, plain teal) through the
// model's one material, which takes its colour from that texture alone, so
// a texture the view puts on slot 0 shows unlit on every face.
constexpr int32_t kDemoGalleryModel = 8;               // entry of the Models archive
constexpr uint32_t kDemoGalleryModelTexture = 2800;    // entry of the Textures archive
constexpr uint32_t kDemoGalleryModelMaterial = 21;     // entry of the Materials archive
constexpr uint32_t kDemoGalleryModelFaceColor = 0x30A0A0u;
// The box's half size: 1 unit on every axis.
constexpr float kDemoGalleryModelHalfSide = 1.0f;
// The path the definition names its mesh by (the mesh lies beside the archives).
inline const std::u16string kDemoGalleryModelMeshPath = u"Meshes\\gallerybox.zms";

std::vector<uint8_t> BuildDemoGalleryModel();
std::vector<uint8_t> BuildDemoGalleryModelMesh();
// Appends the material at its entry (earlier entries absent where missing).
void AddDemoGalleryModelMaterial(QvxWriter& writer);
// Appends the face picture at its entry (earlier entries absent where missing).
void AddDemoGalleryModelTexture(QvxWriter& writer);

}  // namespace kit

// Reading cloth files (versions 100 to 103) into a Z_Cloth.
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_Material.h"

namespace {

// Bytes per record in the file, checked against what is left to read before arrays are sized from
// a count. Both particle forms share 75 bytes; the first adds four 16-bit neighbour numbers (83),
// the second four skipped bytes (79).
constexpr uint32_t kParticleSizeA = 83;
constexpr uint32_t kParticleSizeB = 79;
constexpr uint32_t kSpringSize = 20;
constexpr uint32_t kPinnedSize = 8;
constexpr uint16_t kNoNeighbour = 0xFFFF;
// Cloth files are small; anything larger is refused before it is read.
constexpr uint64_t kMaxFileSize = 64ull << 20;

bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

// 2 × (2WH + W + H − 6): both faces of the grid as one strip.
uint32_t StripIndexCount(uint32_t w, uint32_t h) { return 2 * (2 * w * h + w + h - 6); }

// The size limit also keeps the narrowing to 32 bits lossless. An empty file succeeds here with no
// bytes, and Load then fails at the version.
bool ReadWholeFile(Z_File& file, std::vector<uint8_t>& bytes) {
  uint64_t size = 0;
  if (!file.GetSize(size) || size > kMaxFileSize) return false;
  bytes.resize(size);
  return size == 0 || file.Read(bytes.data(), uint32_t(size), 1);
}

}  // namespace

// The archive and description are stored first and stay set even when the file does not open.
// Parsing works on bytes in memory, so the file is closed before it starts.
bool Z_Cloth::LoadFromFile(const Z_String& path, Z_Archive* materials, const Z_VertexFormat* description) {
  materialsArchive_ = materials;
  description_ = description;
  Z_File file;
  if (!file.Open(path)) return false;
  std::vector<uint8_t> bytes;
  const bool read = ReadWholeFile(file, bytes);
  file.Close();
  return read && LoadFromBytes(bytes.data(), bytes.size(), materials, description);
}

bool Z_Cloth::LoadFromArchive(Z_Archive* cloths, int32_t entry, Z_Archive* materials,
                              const Z_VertexFormat* description) {
  materialsArchive_ = materials;
  description_ = description;
  Z_File file;
  if (!cloths || !file.OpenArchiveEntry(entry, cloths)) return false;
  std::vector<uint8_t> bytes;
  const bool read = ReadWholeFile(file, bytes);
  file.Close();
  return read && LoadFromBytes(bytes.data(), bytes.size(), materials, description);
}

bool Z_Cloth::LoadFromBytes(const uint8_t* data, uint64_t size, Z_Archive* materials,
                            const Z_VertexFormat* description) {
  materialsArchive_ = materials;
  description_ = description;
  Z_ByteReader in(data, size);
  return Load(in);
}

// Versions 100 and 101 store the parameters after the springs; 102 and 103 put them first, and
// ReadParticles then works out the neighbours from columns and rows. Each step relies on those
// before it, and the first failure ends the load with the cloth partly filled.
bool Z_Cloth::Load(Z_ByteReader& in) {
  uint32_t version = 0;
  if (!in.ReadU32(version)) return false;
  switch (version) {
    case 100:
    case 101:
      return ReadHeader(in) && ReadParticles(in, false) && ReadSprings(in, false) && ReadParametersA(in) &&
             (version == 100 ? ReadMaterialA(in) : ReadMaterialB(in)) && FinishLoading(true);
    case 102:
    case 103:
      return ReadParametersB(in) && ReadHeader(in) && ReadParticles(in, true) && ReadSprings(in, true) &&
             ReadMaterialC(in) && FinishLoading(version == 102);
    default:
      // An unknown version cannot be read; loading it as an empty cloth would
      // leave counts of -1 to size its buffers.
      return false;
  }
}

bool Z_Cloth::GridFits() const {
  // A strip and the texture coordinates need two columns and two rows, and
  // the grid must hold exactly the particles.
  const uint32_t w = parameters_.columns, h = parameters_.rows;
  // A negative count is ruled out before the cast, as -1 would turn into a huge number, and the
  // product is taken in 64 bits so that it cannot wrap.
  return w >= 2 && h >= 2 && particleCount_ >= 0 && uint64_t(w) * h == uint32_t(particleCount_);
}

// Of these values only the index count of versions 102 and 103 matters later, when FinishLoading
// compares it with the grid's. ReadParametersA replaces the older versions' count, and
// FinishLoading sets the primitive count and rebuild flag anew.
bool Z_Cloth::ReadHeader(Z_ByteReader& in) {
  uint32_t indices = 0, primitives = 0;
  uint8_t rebuild = 0;
  if (!in.ReadU32(indices) || !in.ReadU32(primitives) || !in.ReadU8(rebuild)) return false;
  indexCount_ = indices;
  primitiveCount_ = primitives;
  indicesNeedRebuild_ = rebuild != 0;
  return true;
}

bool Z_Cloth::ReadParticles(Z_ByteReader& in, bool fromGrid) {
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  const uint32_t recordSize = fromGrid ? kParticleSizeB : kParticleSizeA;
  if (n == 0 || n > kMaxParticles || !in.CanRead(n, recordSize)) return false;
  if (fromGrid && uint64_t(parameters_.columns) * parameters_.rows != n) return false;
  FreeData();
  // Both arrays are allocated whole before any record is read, so neighbour links may point at
  // nodes still to come.
  particles_ = new ClothParticle[n];
  nodes_ = new ClothNode[n];
  ownsData_ = true;
  particleCount_ = int32_t(n);
  vertexCount_ = 2 * n;
  const uint32_t w = parameters_.columns, h = parameters_.rows;
  for (uint32_t i = 0; i < n; ++i) {
    ClothParticle& p = particles_[i];
    ClothNode& node = nodes_[i];
    node.particle = &p;
    if (!in.ReadU16(node.gridNumber) || !ReadVector(in, p.position) || !ReadVector(in, p.velocity) ||
        !ReadVector(in, p.force) || !ReadVector(in, node.normal) || !in.ReadF32(p.weight) ||
        !in.ReadU8(node.active) || !in.ReadU32(node.tag))
      return false;
    if (node.gridNumber >= n) return false;
    if (fromGrid) {
      if (!in.Skip(4)) return false;
      // Array order is row by row: with 4 columns, i = 6 is column 2, row 1, with left 5, right 7,
      // up 2 and, if there is a third row, down 10. Border nodes get null links.
      const uint32_t column = i % w, row = i / w;
      node.left = column > 0 ? &nodes_[i - 1] : nullptr;
      node.right = column + 1 < w ? &nodes_[i + 1] : nullptr;
      node.up = row > 0 ? &nodes_[i - w] : nullptr;
      node.down = row + 1 < h ? &nodes_[i + w] : nullptr;
    } else {
      ClothNode** links[4] = {&node.left, &node.right, &node.up, &node.down};
      for (ClothNode** link : links) {
        uint16_t at = 0;
        if (!in.ReadU16(at)) return false;
        if (at == kNoNeighbour) {
          *link = nullptr;
        } else if (at < n) {
          *link = &nodes_[at];
        } else {
          return false;
        }
      }
    }
  }
  return true;
}

// Particles must be read first: spring ends are checked against their count and become pointers
// into nodes_.
bool Z_Cloth::ReadSprings(Z_ByteReader& in, bool gridNumbers) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, kSpringSize)) return false;
  delete[] springs_;
  springs_ = new ClothSpring[count];
  springCount_ = int32_t(count);
  const uint32_t n = uint32_t(particleCount_);
  for (uint32_t i = 0; i < count; ++i) {
    ClothSpring& s = springs_[i];
    uint16_t a = 0, b = 0;
    if (!in.ReadU32(s.kind) || !in.ReadU16(a) || !in.ReadU16(b) || !in.ReadF32(s.restLength) ||
        !in.ReadF32(s.stiffness) || !in.ReadF32(s.damping))
      return false;
    if (a >= n || b >= n) return false;
    const uint32_t pa = gridNumbers ? ArrayPosition(a) : a;
    const uint32_t pb = gridNumbers ? ArrayPosition(b) : b;
    s.a = &nodes_[pa];
    s.b = &nodes_[pb];
    s.active = 1;
  }
  return true;
}

bool Z_Cloth::ReadPinned(Z_ByteReader& in, bool convert) {
  uint32_t n = 0;
  if (!in.ReadU32(n) || !in.CanRead(n, kPinnedSize)) return false;
  // The limit comes from the grid, not particleCount_, because versions 102 and 103 read the pins
  // before the particles.
  const uint64_t limit = uint64_t(parameters_.columns) * parameters_.rows;
  for (uint32_t i = 0; i < n; ++i) {
    ClothPinned pin;
    if (!in.ReadU32(pin.number) || !in.ReadU32(pin.kept)) return false;
    if (pin.number >= limit) return false;
    if (convert) pin.number = ArrayPosition(pin.number);
    if (!pinned_.AddTail(pin)) return false;
  }
  return true;
}

bool Z_Cloth::ReadParametersA(Z_ByteReader& in) {
  // GridFits has to pass before the divisions by w below, and it ties the grid to the particles
  // already read.
  if (!parameters_.Read(in) || !GridFits()) return false;
  const uint32_t w = parameters_.columns, h = parameters_.rows;
  // These versions store each node's array position; it becomes its grid number.
  for (int32_t i = 0; i < particleCount_; ++i) {
    const uint32_t g = nodes_[i].gridNumber;
    // Row g / w plus column g % w times h. With 4 columns and 3 rows, position 6 is row 1, column
    // 2 and gets grid number 7.
    nodes_[i].gridNumber = uint16_t(g / w + (g % w) * h);
  }
  indexCount_ = StripIndexCount(w, h);
  return ReadPinned(in, false);
}

bool Z_Cloth::ReadParametersB(Z_ByteReader& in) {
  if (!parameters_.Read(in)) return false;
  if (parameters_.columns < 2 || parameters_.rows < 2 ||
      uint64_t(parameters_.columns) * parameters_.rows > kMaxParticles)
    return false;
  return ReadPinned(in, true);
}

bool Z_Cloth::ReadMaterialA(Z_ByteReader& in) {
  // This version stores an animation for stage 0 only; -1 keeps FinishLoading from starting one on
  // the other stages.
  for (int32_t& a : stageAnimation_) a = -1;
  uint32_t animation = 0, ignored = 0;
  if (!in.ReadU32(animation) || !in.ReadU32(ignored)) return false;
  stageAnimation_[0] = int32_t(animation);
  // The cloth's own material: the stage texture modulated by the diffuse
  // colour, the lighting colours taken from the material.
  materialIndex_ = 0;
  Z_Material& m = CreateMaterial();
  m.stages[0].colorOp = 4;
  m.stages[0].colorArg1 = 2;
  m.stages[0].colorArg2 = 0;
  m.diffuseSource = 0;
  m.specularSource = 0;
  return true;
}

bool Z_Cloth::ReadMaterialB(Z_ByteReader& in) {
  for (int32_t& a : stageAnimation_)
    if (!in.ReadI32(a)) return false;
  return in.Skip(32);
}

bool Z_Cloth::ReadMaterialC(Z_ByteReader& in) {
  for (int32_t& a : stageAnimation_)
    if (!in.ReadI32(a)) return false;
  uint32_t index = 0;
  if (!in.ReadU32(index)) return false;
  // A material entry the materials archive does not hold fails the load.
  if (index != 0 && (!materialsArchive_ || index >= materialsArchive_->GetEntryCount())) return false;
  materialIndex_ = int32_t(index);
  // Index 0 names no archive entry; SetUpMaterial then creates a default material if the cloth has
  // none.
  if (index == 0) return true;
  return CreateMaterial().LoadFromArchive(materialsArchive_, int32_t(index));
}

bool Z_Cloth::FinishLoading(bool convertPinned) {
  if (!GridFits() || springCount_ < 0) return false;
  const uint32_t w = parameters_.columns, h = parameters_.rows;
  // A stored count that differs from the grid's would not match what FillIndices writes. A 2 by 2
  // grid needs 2 × (8 + 4 − 6) = 12 indices.
  if (indexCount_ != StripIndexCount(w, h)) return false;
  // Each index after the first two adds one triangle: 12 indices give 10.
  primitiveCount_ = indexCount_ - 2;
  clothNumber_ = Z_ClothSystem::NextClothNumber();
  // Order matters from here: RefreshTexCoords needs the buffers and the started players, and
  // SetUpMaterial puts the players' textures into the material's samplers.
  CreateBuffers();
  for (int s = 0; s < kStages; ++s) {
    const int32_t index = stageAnimation_[s];
    if (index != -1) SetStageAnimation(index, s);
  }
  RefreshTexCoords();
  indicesNeedRebuild_ = true;
  ownsData_ = true;
  SetUpMaterial(true);
  if (convertPinned) {
    // Array positions back to grid numbers.
    const uint32_t count = pinned_.Count();
    const uint32_t n = uint32_t(particleCount_);
    // Each pin is taken from the front and put back at the tail. With the count fixed beforehand,
    // each is converted once and their order is kept.
    for (uint32_t k = 0; k < count; ++k) {
      ClothPinned pin;
      if (!pinned_.PopFront(pin)) break;
      // Grid numbers are tried in turn until one maps to the pin's position: with 4 columns and 3
      // rows, position 6 is found at i = 7.
      for (uint32_t i = 0; i < n; ++i) {
        if (ArrayPosition(i) == pin.number) {
          pin.number = i;
          break;
        }
      }
      pinned_.AddTail(pin);
    }
  }
  return true;
}

#pragma once
// Where the vertices of a tile are written: a locked buffer and its layout for
// each of position-and-normal, diffuse, specular and texture coordinates (one
// buffer for all four in the single-stream layout). A null buffer is skipped.
class Z_VertexFormat;

struct Z_TerrainTileTargets {
  void* position = nullptr;
  const Z_VertexFormat* positionFormat = nullptr;
  void* diffuse = nullptr;
  const Z_VertexFormat* diffuseFormat = nullptr;
  void* specular = nullptr;
  const Z_VertexFormat* specularFormat = nullptr;
  void* texCoords = nullptr;
  const Z_VertexFormat* texCoordFormat = nullptr;
};

#pragma once
#include <cstdint>

namespace kit {

class QvxWriter;
class KitDatabase;

// The placement footprint's picture: a square, faint inside and solid at its
// rim, white so that the vertex colours (red for blocked cells) show.
constexpr int32_t kDemoPlacementTexture = 2820;
void AddDemoPlacementTexture(QvxWriter& writer);
// The footprint's ground decal type, named by both playing sides' records
// (their fifteenth field), and its corner marker model (their sixteenth);
// the neutral side has neither.
int32_t AddDemoPlacementDecal(KitDatabase& db);

}  // namespace kit

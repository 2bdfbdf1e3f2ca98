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
// The mouse's aim decals after the spells and catapults exist: the catapult's
// aim ring (type 78) and one order ring the playing sides name as their guard
// decal (their nineteenth field) and the Stonefall spell as its target decal;
// with them the playing sides' group acknowledgement (fields 51..54).
void AddDemoMouseModeDecals(KitDatabase& db);

}  // namespace kit

#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kit {

class QvxWriter;

// The demo's procedural models: a box unit with a two-bone walk, a building,
// a tree and a flagpole hung with the demo cloth banner, each with its skeleton, skin weights, animations and one
// attachment. Files go under folder/Models, Meshes, Skeletons and Weights.
bool WriteModelDemo(const std::string& folder, std::string& error);

// The relative paths WriteModelDemo writes, model definitions first.
std::vector<std::string> ModelDemoFiles();

// The model archive's entries, by model id: the unit (0), the building (1),
// the tree (2) and the banner (3) definitions, whose files they name lie beside the archives.
constexpr int32_t kDemoUnitModel = 0;
// The unit model's carried-load sub-models (Models/load.zmd, beside the
// archives): shown while a worker carries, and while it does not.
constexpr uint32_t kDemoLoadShownFlag = 0x1000, kDemoLoadSpareFlag = 0x2000;
// Its other parts: a pouch worn by a synchronised draw per unit (0x100) and
// a crest in the owner's colour (0x40000000, Models/crest.zmd). Its centre
// point stands at height 1, the point shots leave from and aim at at this.
constexpr uint32_t kDemoOptionalPartFlag = 0x100, kDemoTeamColouredPartFlag = 0x40000000;
constexpr float kDemoUnitAimHeight = 1.6f;
constexpr int32_t kDemoBuildingModel = 1;
// The small flags of each side (333 evil, 334 good) that mark a building's
// gather point and a unit's queued moves, and the selection marker (a tree
// copy in its owner's colour) at the end of the Models archive.
constexpr int32_t kDemoGatherModelEvil = 333, kDemoGatherModelGood = 334, kDemoMarkerModel = 335;
// The flag: the banner with its pole in its owner's colour and animation set
// 0 marked random over two variants.
std::vector<uint8_t> MoveMarkerDefinition();
constexpr int32_t kDemoTreeModel = 2;
constexpr int32_t kDemoBannerModel = 3;
// The bridge (4): its mesh is walkable, and its route tables lie beside its
// definition in the model archive (ModelDemoRouteTables).
constexpr int32_t kDemoBridgeModel = 4;
// The armed buildings: a tower whose turret turns (its bones carry the
// turret and shot-source flags, sets 3, 4 and 5 are its firing recoils) and a
// fortress with a fixed shot source.
constexpr int32_t kDemoTowerModel = 5;
constexpr int32_t kDemoFortressModel = 6;
constexpr uint32_t kDemoShotSourceBoneFlag = 0x1000;
// The catapult (7): loaded idle in set 3, loading in 11, firing in 14, whose
// event releases the visible shot from the arm's tip (bone 2).
constexpr int32_t kDemoCatapultModel = 7;
constexpr int32_t kDemoCatapultLoadingSet = 11, kDemoCatapultFiringSet = 14;
constexpr uint32_t kDemoTurretBoneFlag = 0x2000;
// The demo database's building types that show them.
constexpr int32_t kDemoTowerType = 15;
constexpr int32_t kDemoFortressType = 2;
// The good side's barracks. Building type 1 stays empty: the engine keeps it
// for the warpost, whose construction only the warpost builder takes up.
constexpr int32_t kDemoBarracksType = 18;
// How deep the hall (every demo building's model) stands in the ground in its
// construction looks 19, 17 and 18: a third built, two thirds, more.
constexpr float kDemoConstructionDepths[3] = {2.8f, 1.6f, 0.6f};
// The site building (a quarry) and the object type of the site it stands on.
constexpr int32_t kDemoQuarryType = 26;
constexpr int32_t kDemoQuarryStoneObject = 11;
// The good side's outpost, which needs territory to stand in.
constexpr int32_t kDemoOutpostType = 24;
// Where the demo map places the bridge: across the river, its deck from x 28
// to 37 at y 25..27, its ends on the banks' ground.
constexpr float kDemoBridgeX = 32.5f, kDemoBridgeY = 26.0f;
struct SurfaceMeshDesc;
// The bridge's walkable deck in model space (the object stands on the
// ground at its centre).
SurfaceMeshDesc DemoBridgeDeck();
std::vector<std::vector<uint8_t>> ModelDemoDefinitions();
// The team-coloured material (an entry of the Materials archive): the texture
// factor, which carries a model's tint (its owner's colour), as the colour,
// so that what it shows differs from player to player.
constexpr uint32_t kDemoTeamColourMaterial = 22;
// Demo model `model`'s definition (0..6 as above) drawn with that material;
// empty for another index.
std::vector<uint8_t> TeamColouredDefinition(int32_t model);
void AddDemoTeamColourMaterial(QvxWriter& writer);
// The standing stone that carries the shrine: the building model in its
// owner's colour, after the selection marker.
constexpr int32_t kDemoStoneModel = 336;
// The spell stone the rock circle's rocks and the withering totem wear
// (Models/spellstone.zmd, beside the archives): animation sets 0 standing,
// 1 rising (once), 5 crumbling (once) and 7 tumbling.
constexpr int32_t kDemoSpellStoneModel = 343;
std::vector<uint8_t> SpellStoneDefinition();
// The withering totem's copy of it without set 7: an object's damage looks
// play sets 7 and 6 as its hit points fall, and the totem's decay goes on
// only while set 0 plays (Models/spellstone's files).
constexpr int32_t kDemoSpellTotemModel = 350;
std::vector<uint8_t> SpellTotemDefinition();
// The demo building types' model (the building's files): animations 0..26,
// the look of each state, activity and damage level; the activities' start
// and end looks (11..16, 20..25) and the falls (10, 26) play once.
constexpr int32_t kDemoHallModel = 351;
std::vector<uint8_t> HallDefinition();
// The walkable-surface route tables of the demo models that have them:
// entry name ("bridge.wsrt") and bytes.
std::vector<std::pair<std::u16string, std::vector<uint8_t>>> ModelDemoRouteTables();

}  // namespace kit

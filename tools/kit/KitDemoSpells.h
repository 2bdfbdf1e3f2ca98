#pragma once

namespace kit {

class KitDatabase;

// The demo's global spells (table 128, all ten types) and what they name:
// the summons (unit types 31 and 78), a second hero (72), the scattered
// stones, the orbiting rocks and the withering totem (object types 16..18),
// the spells' gear (definitions 51..54 with their filters, entries and
// effect records), the rock circle's dust (effect type 343) and the spell
// sounds 391, 405 and 406. Runs last, after every other table's content.
void AddDemoSpells(KitDatabase& db);

}  // namespace kit

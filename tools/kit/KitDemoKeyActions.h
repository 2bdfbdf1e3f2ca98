#pragma once

namespace kit {

class KitDatabase;

// The demo's key-action rows (table 21, all 242) with their key and modifier
// rows (tables 141 and 142): every action an input context binds gets a
// default key, a category, a display order and its context and share codes,
// so that actions living in different contexts share letters while those of
// one context keep theirs apart. Runs after AddDemoQuickSaveKeys, whose quick
// save and quick load rows (F5, F9) it keeps.
void AddDemoKeyActions(KitDatabase& db);

// The demo's key-action codes and keys, for the tests that check them.
namespace demo_keys {
constexpr int kQ = 0x10, kW = 0x11, kA = 0x1E, kS = 0x1F, kZ = 0x2C, kDigit1 = 0x02, kDigit0 = 0x0B, kF5 = 0x3F,
              kF9 = 0x43;
}  // namespace demo_keys

}  // namespace kit

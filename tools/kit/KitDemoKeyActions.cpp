#include "tools/kit/KitDemoKeyActions.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/kit/KitDatabase.h"

namespace kit {

namespace demo_key_rows {

// Context codes: G the general keys (every battle context), U unit commands,
// B building commands, 1 and 2 the sides' build keys, 5 and 6 the sides' fate
// powers, a..r the production keys of building contexts 4..21. A code may
// share a key with the codes that never stand in one context with it.
const std::u16string kProductionCodes = u"abcdefghijklmnopqr";
const std::u16string kGeneralShares = u"";
const std::u16string kUnitShares = u"B" + kProductionCodes + u"56";
const std::u16string kBuildingShares = u"U1256";
const std::u16string kSide1Shares = u"2B" + kProductionCodes + u"56";
const std::u16string kSide2Shares = u"1B" + kProductionCodes + u"56";
const std::u16string kFateShares = u"56U12B" + kProductionCodes;
const std::u16string kProductionShares = kProductionCodes + u"U1256";

enum Category : int32_t { kGeneral, kCamera, kSelection, kUnits, kBuildings, kBuild, kFatePowers, kProduction };
constexpr uint32_t kNone = 0, kControl = 0x03, kShift = 0x0C, kAlt = 0x30;

struct Row {
  uint16_t action;
  int32_t key;
  uint32_t mask;
  Category category;
  std::u16string code;
  std::u16string shares;
};

// Letters by key code.
enum : int32_t {
  Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17, O = 0x18, P = 0x19, A = 0x1E,
  S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25, L = 0x26, Z = 0x2C, X = 0x2D, C = 0x2E,
  V = 0x2F, B = 0x30, N = 0x31, M = 0x32,
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const auto general = [&](uint16_t action, int32_t key, uint32_t mask, Category c = kGeneral) {
    rows.push_back({action, key, mask, c, u"G", kGeneralShares});
  };
  // General: pause, menu, chat, screenshot, alerts, volumes, modes.
  general(0, 197, kNone);
  general(1, 0x01, kNone);
  general(6, 0x1C, kNone);
  general(25, 0xB7, kNone);
  const uint16_t alerts[] = {224, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) general(alerts[i], 0x02 + i, kAlt);  // Alt + 1..5
  general(29, 0x33, kNone);                                        // comma
  general(30, 0x34, kNone);                                        // period
  general(55, Q, kControl);
  general(83, 0x0D, kNone);  // =
  general(84, 0x0C, kNone);  // -
  general(174, 0x0D, kShift);
  general(175, 0x0C, kShift);
  general(173, M, kControl);
  general(100, 0x53, kNone);  // numpad .
  general(110, 0x1B, kNone);  // ]
  general(167, 0x27, kNone);  // ;
  general(168, 0x28, kNone);  // '
  general(169, 0x3B, kNone);  // F1
  general(176, 0x3C, kNone);  // F2
  general(146, 0x3F, kNone);  // F5
  general(147, 0x43, kNone);  // F9
  // Camera: the arrows, numpad 4 and 6 (rotation), + and - (zoom), 5 (reset).
  general(152, 0xC8, kNone, kCamera);
  general(153, 0xD0, kNone, kCamera);
  general(154, 0xCB, kNone, kCamera);
  general(155, 0xCD, kNone, kCamera);
  general(75, 0x4B, kNone, kCamera);
  general(76, 0x4D, kNone, kCamera);
  general(51, 0x4E, kNone, kCamera);
  general(52, 0x4A, kNone, kCamera);
  general(57, 0x4C, kNone, kCamera);
  general(32, F, kControl, kCamera);
  // Control groups: the digits select, Control + digit sets, Shift + digit adds.
  for (int g = 0; g < 10; ++g) {
    const int32_t key = g == 9 ? 0x0B : 0x02 + g;
    general(uint16_t(g == 9 ? 72 : 60 + g), key, kNone, kSelection);
    general(uint16_t(g == 9 ? 70 : 42 + g), key, kControl, kSelection);
    general(uint16_t(g == 9 ? 69 : 33 + g), key, kShift, kSelection);
  }
  general(78, S, kControl, kSelection);
  general(96, W, kControl, kSelection);
  const uint16_t heroes[] = {94, 111, 112, 113, 114};
  // F11 stays free: a key the player may bind without taking one from another action.
  const int32_t heroKeys[] = {0x40, 0x41, 0x42, 0x44, 0x3E};  // F6, F7, F8, F10, F4
  for (int i = 0; i < 5; ++i) general(heroes[i], heroKeys[i], kNone, kSelection);
  general(104, 0x2B, kNone, kSelection);  // backslash
  general(166, 0x52, kNone, kSelection);  // numpad 0
  general(56, 0x29, kNone, kSelection);   // `
  general(126, 0xC9, kNone, kSelection);  // Page Up
  general(127, 0xD1, kNone, kSelection);  // Page Down
  // Unit commands (contexts 1 and 2).
  const auto unit = [&](uint16_t action, int32_t key, uint32_t mask) {
    rows.push_back({action, key, mask, kUnits, u"U", kUnitShares});
  };
  unit(172, K, kControl);
  unit(106, Z, kNone);
  unit(105, X, kNone);
  unit(107, Y, kNone);
  unit(95, R, kNone);
  unit(92, T, kNone);
  unit(93, P, kNone);
  unit(91, G, kNone);
  unit(87, Q, kNone);
  unit(88, W, kNone);
  unit(89, E, kNone);
  unit(90, D, kNone);
  unit(156, N, kNone);
  // The sides' build keys: the same letters, never live together.
  const int32_t buildLetters[] = {A, S, F, H, J, K, L, V, B, M, U, I, O};
  const uint16_t side1[] = {187, 177, 180, 179, 186, 183, 178, 120, 185, 182, 184, 108, 181};
  const uint16_t side2[] = {193, 200, 199, 198, 188, 189, 191, 196, 190, 192, 197, 201};
  for (int i = 0; i < 13; ++i) rows.push_back({side1[i], buildLetters[i], kNone, kBuild, u"1", kSide1Shares});
  for (int i = 0; i < 12; ++i) rows.push_back({side2[i], buildLetters[i], kNone, kBuild, u"2", kSide2Shares});
  // Building commands (contexts 3..21).
  const auto building = [&](uint16_t action, int32_t key) {
    rows.push_back({action, key, kNone, kBuildings, u"B", kBuildingShares});
  };
  building(216, U);
  building(101, C);
  building(102, D);
  building(138, O);
  // Fate powers: Q W E R T on both sides.
  const int32_t fateLetters[] = {Q, W, E, R, T};
  const uint16_t fate1[] = {59, 71, 82, 86, 103};
  const uint16_t fate2[] = {161, 160, 162, 163, 164};
  for (int i = 0; i < 5; ++i) {
    rows.push_back({fate1[i], fateLetters[i], kNone, kFatePowers, u"5", kFateShares});
    rows.push_back({fate2[i], fateLetters[i], kNone, kFatePowers, u"6", kFateShares});
  }
  // Production keys of building contexts 4..21: Q W E R T Y A in each.
  const std::vector<std::vector<uint16_t>> production = {
      {202, 195}, {97, 99, 98}, {115, 116, 117}, {122, 121}, {240, 241}, {124, 123}, {125, 130, 128, 129, 131},
      {132, 133, 137, 135, 139, 136, 134}, {141, 140, 145, 142, 148, 143, 144}, {149, 150, 151, 194, 157, 159},
      {203, 204}, {205}, {206, 207}, {208, 209}, {213, 211, 215, 212, 214, 210}, {225, 217, 218, 226, 219, 221},
      {229, 230, 232, 231, 227, 228}, {235, 237, 238, 234, 233, 239},
  };
  const int32_t productionLetters[] = {Q, W, E, R, T, Y, A};
  for (size_t c = 0; c < production.size(); ++c)
    for (size_t i = 0; i < production[c].size(); ++i)
      rows.push_back({production[c][i], productionLetters[i], kNone, kProduction,
                      std::u16string(1, kProductionCodes[c]), kProductionShares});
  return rows;
}

}  // namespace demo_key_rows

void AddDemoKeyActions(KitDatabase& db) {
  using namespace demo_key_rows;
  constexpr uint32_t kActionCount = 242;
  while (db.RecordCount(21) < kActionCount) db.AddAbsent<21>();
  // One key row per key used (the quick-save rows' F5 and F9 among them) and
  // one modifier row per mask.
  std::map<int32_t, int32_t> keyRows;
  for (uint32_t i = 0; i < db.RecordCount(141); ++i) keyRows.emplace(db.At<141>(i).value1.Int(), int32_t(i));
  std::map<uint32_t, int32_t> maskRows;
  int32_t order[8] = {};
  for (const Row& r : Rows()) {
    auto key = keyRows.find(r.key);
    if (key == keyRows.end()) {
      const int32_t index = int32_t(db.RecordCount(141));
      db.Add<141>().value1 = DatabaseValue::FromInt(r.key);
      key = keyRows.emplace(r.key, index).first;
    }
    int32_t maskIndex = -1;
    if (r.mask != 0) {
      auto mask = maskRows.find(r.mask);
      if (mask == maskRows.end()) {
        const int32_t index = int32_t(db.RecordCount(142));
        db.Add<142>().value1 = DatabaseValue::FromInt(int32_t(r.mask));
        mask = maskRows.emplace(r.mask, index).first;
      }
      maskIndex = mask->second;
    }
    KeyActionRecord& a = db.At<21>(r.action);
    a.present = 1;
    a.category = r.category;
    a.nameTextId = 1000 + r.action;
    a.displayOrder = ++order[r.category];
    a.defaultKeyIndex = key->second;
    a.defaultModifierIndex = maskIndex;
    a.qualifierTextId = 0;
    a.shareCodes = Z_String(r.shares.c_str());
    a.contextCode = Z_String(r.code.c_str());
  }
}

}  // namespace kit

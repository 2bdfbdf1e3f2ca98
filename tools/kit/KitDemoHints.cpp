#include "tools/kit/KitDemoHints.h"

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDemoDefences.h"
#include "tools/kit/KitModelDemo.h"

namespace kit {

namespace {

DatabaseValue HintInt(int32_t v) { return DatabaseValue::FromInt(v); }
DatabaseValue HintFloat(float v) { return DatabaseValue::FromFloat(v); }

// The HUD's plain pictures of the two sides and the flash picture.
constexpr int32_t kGoodPicture = 261, kEvilPicture = 236;

}  // namespace

void AddDemoHints(KitDatabase& db) {
  // Styles: 0 plain, 1 alert, 2 the scripts' texts, 3..7 gear, technique,
  // building, unit and spell hints; six seconds each, their own text none.
  for (int32_t style = 0; style < 8; ++style) {
    auto& s = db.Add<151>();
    s.value1 = HintInt(style == 1 ? kEvilPicture : kGoodPicture);
    s.value2 = HintFloat(style == 1 ? 4.0f : 6.0f);
    s.value3 = HintInt(255), s.value4 = HintInt(255), s.value5 = HintInt(255);
    s.value6 = HintInt(-1);
  }
  // The kinds the game posts, each with its text 1200 + kind; the attack
  // alerts and the countdown's reminder take the alert style's look.
  struct Kind {
    int32_t kind, style;
    float seconds;
  };
  static constexpr Kind kKinds[] = {{0, 0, -1.0f},  {1, 0, -1.0f},  {2, 0, -1.0f},  {3, 1, -1.0f},  {4, 1, -1.0f},
                                    {7, 1, -1.0f},  {8, 1, -1.0f},  {10, 1, -1.0f}, {11, 0, 8.0f},  {13, 0, -1.0f},
                                    {14, 0, -1.0f}, {15, 1, -1.0f}, {18, 1, -1.0f}, {19, 1, -1.0f}, {21, 1, -1.0f},
                                    {22, 1, -1.0f}, {23, 1, -1.0f}, {24, 1, 3.0f},  {72, 0, -1.0f}};
  for (const Kind& k : kKinds) {
    while (db.RecordCount(152) < uint32_t(k.kind)) db.AddAbsent<152>();
    auto& r = db.Add<152>();
    r.value1 = HintInt(k.style);
    r.value2 = HintInt(-1);
    r.value3 = HintFloat(k.seconds);
    r.value4 = HintInt(255), r.value5 = HintInt(255), r.value6 = HintInt(255);
    r.value7 = HintInt(k.kind == 0 ? -1 : kDemoHintTexts + k.kind);
  }
  // The types' hints: the two heroes, the fortress, the first technique,
  // gear and spell (where the tables have them).
  for (int32_t hero : {12, kDemoWarlordType})
    if (db.RecordCount(24) > uint32_t(hero)) {
      UnitTypeRecord& u = db.At<24>(uint32_t(hero));
      u.fields43_44[0] = HintInt(kDemoTypeHintTexts);
      u.fields43_44[1] = HintInt(u.field1 == 2 ? kEvilPicture : kGoodPicture);
    }
  if (db.RecordCount(25) > uint32_t(kDemoFortressType)) {
    BuildingTypeRecord& b = db.At<25>(uint32_t(kDemoFortressType));
    b.fields77_78[0] = HintInt(kDemoTypeHintTexts + 1);
    b.fields77_78[1] = HintInt(kGoodPicture);
  }
  if (db.RecordCount(28) > 0) {
    db.At<28>(0).fields18_20[0] = HintInt(kDemoTypeHintTexts + 2);
    db.At<28>(0).fields18_20[1] = HintInt(kGoodPicture);
  }
  if (db.RecordCount(86) > 0) {
    db.At<86>(0).fields2_5[0] = HintInt(kDemoTypeHintTexts + 3);
    db.At<86>(0).fields2_5[1] = HintInt(kGoodPicture);
  }
  if (db.RecordCount(128) > 0) {
    db.At<128>(0).fields25_26[0] = HintInt(kDemoTypeHintTexts + 4);
    db.At<128>(0).fields25_26[1] = HintInt(kGoodPicture);
  }
}

}  // namespace kit

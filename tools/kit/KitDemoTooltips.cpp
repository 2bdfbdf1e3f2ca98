/*
 * One table of record numbers and strings drives two outputs that must agree:
 * AddDemoInterfaceTextRecords puts a text number in each database row, and DemoTooltipTexts stores
 * the string under that same number. Both walk the table in its written order and add the same
 * base to the record number. A new tooltip therefore needs just one more table entry, as long as
 * its place in the order is right.
 */
#include "tools/kit/KitDemoTooltips.h"

#include <utility>

#include "tools/kit/KitDatabase.h"

namespace kit {

namespace {

// The records the tooltips read and their texts.
const std::vector<std::pair<int32_t, const char16_t*>>& Texts() {
  // The numbers must rise strictly, because records are appended and the padding only counts
  // upward. A 190 placed after 194 would find the table already longer than 190, get no padding
  // and land in row 195, while its text still went to 20190.
  static const std::vector<std::pair<int32_t, const char16_t*>> kTexts = {
      {174, u"Mission log"},        {175, u"The battle's objectives and what has happened."},
      {176, u"Chat"},               {177, u"A message to the other players."},
      {178, u"Menu"},               {179, u"Save, load, options or leave the battle."},
      {180, u"Idle units"},         {181, u"Select the next unit with nothing to do."},
      {182, u"Last alert"},         {183, u"Look at the place of the last alert."},
      {184, u"Allies"},             {185, u"Signals to the allies."},
      {186, u"Under attack"},       {187, u"Look at the next place under attack."},
      {188, u"Damaged buildings"},  {189, u"Select the next damaged building."},
      {192, u"Move"},               {193, u"Move to a place."},
      {194, u"Patrol"},             {195, u"Walk between two places."},
      {196, u"Stand ground"},       {197, u"Hold the place and fight from it."},
      {198, u"Gather"},             {199, u"Bring food or ore to the store."},
      {204, u"Stop"},               {205, u"Stop what they are doing."},
      {206, u"Attack"},             {207, u"Attack a target."},
      {210, u"Repair"},             {211, u"Mend a damaged building."},
      {212, u"Guard"},              {213, u"Follow and guard a unit."},
      {216, u"Release"},            {217, u"Let the garrison out."},
      {218, u"Rally point"},        {219, u"Where new units gather."},
      {224, u"Upgrade"},            {225, u"Raise the building to its next form."},
      {226, u"Research"},           {227, u"The building's research."},
      {228, u"Owned:"},             {229, u"Requires:"},
      {261, u"Hover for details"},  {262, u"s to recharge"},
      {263, u"Recharge"},           {318, u"Order queue"},
      {319, u"Queue orders one after another."},
      {320, u"Confirm"},            {321, u"Carry out the queued orders."},
      {1040, u"Sell"},              {1041, u"Sell the building for half its cost."},
      {1150, u"Ready at once"},     {1203, u"Quick messages"},
      {1204, u"Short messages to the allies."},
      {1215, u"Blessed"},           {1216, u"A power watches over this unit."},
      {1250, u"Rank"},              {1292, u"Cursed"},
      {1293, u"A curse weighs on this unit."},
      {1294, u"Ore for the workers' picks; it grows back slowly."}};
  return kTexts;
}

}  // namespace

void AddDemoInterfaceTextRecords(KitDatabase& db) {
  // Absent rows fill the gaps so that a record's row index equals its number: 174 of them come
  // before the first record, and two (190 and 191) before 192.
  for (const auto& [record, text] : Texts()) {
    (void)text;
    while (db.RecordCount(73) < uint32_t(record)) db.AddAbsent<73>();
    auto& r = db.Add<73>();
    // Record 174 thus points at text 20174.
    r.value1 = DatabaseValue::FromInt(int32_t(kDemoInterfaceTextBase) + record);
  }
  while (db.RecordCount(73) < uint32_t(kDemoInterfaceTextRecords)) db.AddAbsent<73>();
}

std::vector<TextTableEntry> DemoTooltipTexts() {
  std::vector<TextTableEntry> out;
  for (const auto& [record, text] : Texts()) out.push_back({kDemoInterfaceTextBase + uint32_t(record), text});
  return out;
}

}  // namespace kit

#pragma once
#include <cstdint>

class Z_String;
class Z_TextTable;

// A game's options as words for the network and staging screens and the
// statistics: each lookup maps an option value to a text of the network game
// screen's table (read once, on the first use that finds the table), and ""
// for a value outside its table or a text the table lacks. Also the key-name
// table, kept from the first battle load to shutdown.
class GameOptionTexts {
 public:
  static constexpr int32_t kNetworkGameScreenKind = 36;
  static constexpr uint32_t kKeyNameTable = 30;

  // Game types 0..4.
  static Z_String GameTypeText(int32_t value);
  // Player counts 0..8.
  static Z_String PlayerCountText(int32_t value);
  // Fate acquisition and starting resources 0..2.
  static Z_String LevelOptionText(int32_t value);
  // Allies nearby, allow handicap, tournament: 0 no, 1 yes.
  static Z_String YesNoText(int32_t value);
  // The text ids behind the lookups (-1 outside a table).
  static int32_t GameTypeTextId(int32_t value);
  static int32_t PlayerCountTextId(int32_t value);
  static int32_t LevelOptionTextId(int32_t value);
  static int32_t YesNoTextId(int32_t value);

  // The key names (text table 30), acquired on first use; null when missing.
  static const Z_TextTable* KeyNameTexts();
  // Gives the key names back and forgets the looked-up texts (shutdown).
  static void Shutdown();
};

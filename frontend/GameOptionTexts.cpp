/*
 * Maps option values to text ids through fixed arrays and to words through one shared cache. The
 * first lookup in range that finds the screen's table fills all four text arrays together; until
 * then lookups return the empty entries and try again. The key-name table sits in the same cache
 * but is acquired on its own, and Shutdown releases it and resets everything.
 */
#include "frontend/GameOptionTexts.h"

#include <array>

#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/ScreenManager.h"
#include "ui/UIScreen.h"

namespace {

constexpr std::array<int32_t, 5> kGameTypeIds = {4400, 4401, 4402, 4403, 4404};
// The position is the player count, and the ids don't simply ascend: 0 gives 9189, 1 gives 9180
// and 8 gives 9187. Reordering changes the words shown.
constexpr std::array<int32_t, 9> kPlayerCountIds = {9189, 9180, 9181, 9182, 9183, 9184, 9185, 9186, 9187};
constexpr std::array<int32_t, 3> kLevelOptionIds = {9115, 9112, 9116};
// No comes first: 0 gives 9020, 1 gives 9019.
constexpr std::array<int32_t, 2> kYesNoIds = {9020, 9019};

// read covers the four text arrays as a group; keyNames is tracked by its own null test.
struct OptionTexts {
  bool read = false;
  std::array<Z_String, 5> gameType;
  std::array<Z_String, 9> playerCount;
  std::array<Z_String, 3> levelOption;
  std::array<Z_String, 2> yesNo;
  Z_TextTable* keyNames = nullptr;
};

OptionTexts& OptionTextCache() {
  static OptionTexts texts;
  return texts;
}

// The shared N makes the compiler refuse an id array and a text array of different lengths.
template <size_t N>
void ReadOptionTexts(const Z_TextTable* table, const std::array<int32_t, N>& ids, std::array<Z_String, N>& out) {
  for (size_t i = 0; i < N; ++i)
    if (!Z_TextTable::GetText(table, uint32_t(ids[i]), out[i])) out[i].Clear();
}

// The texts are read from the network game screen's table the first time it is there.
void EnsureOptionTexts() {
  OptionTexts& t = OptionTextCache();
  if (t.read) return;
  UIScreen* screen = ScreenManager::GetScreen(GameOptionTexts::kNetworkGameScreenKind);
  const Z_TextTable* table = screen ? screen->GetTextTable() : nullptr;
  // read stays false here, so a later lookup tries again once the table exists.
  if (!table) return;
  ReadOptionTexts(table, kGameTypeIds, t.gameType);
  ReadOptionTexts(table, kPlayerCountIds, t.playerCount);
  ReadOptionTexts(table, kLevelOptionIds, t.levelOption);
  ReadOptionTexts(table, kYesNoIds, t.yesNo);
  t.read = true;
}

// The sign is tested before the cast, so a negative value never becomes an index.
template <size_t N>
int32_t OptionIdOf(const std::array<int32_t, N>& ids, int32_t value) {
  return value >= 0 && size_t(value) < N ? ids[size_t(value)] : -1;
}

template <size_t N>
Z_String OptionTextOf(const std::array<Z_String, N>& texts, int32_t value) {
  if (value < 0 || size_t(value) >= N) return Z_String();
  // texts refers into the cache itself, so filling the cache here also fills the array read on the
  // next line. Passing a copy would return stale empty text.
  EnsureOptionTexts();
  return texts[size_t(value)];
}

}  // namespace

int32_t GameOptionTexts::GameTypeTextId(int32_t v) { return OptionIdOf(kGameTypeIds, v); }
int32_t GameOptionTexts::PlayerCountTextId(int32_t v) { return OptionIdOf(kPlayerCountIds, v); }
int32_t GameOptionTexts::LevelOptionTextId(int32_t v) { return OptionIdOf(kLevelOptionIds, v); }
int32_t GameOptionTexts::YesNoTextId(int32_t v) { return OptionIdOf(kYesNoIds, v); }

Z_String GameOptionTexts::GameTypeText(int32_t v) { return OptionTextOf(OptionTextCache().gameType, v); }
Z_String GameOptionTexts::PlayerCountText(int32_t v) { return OptionTextOf(OptionTextCache().playerCount, v); }
Z_String GameOptionTexts::LevelOptionText(int32_t v) { return OptionTextOf(OptionTextCache().levelOption, v); }
Z_String GameOptionTexts::YesNoText(int32_t v) { return OptionTextOf(OptionTextCache().yesNo, v); }

const Z_TextTable* GameOptionTexts::KeyNameTexts() {
  OptionTexts& t = OptionTextCache();
  // A failed acquire leaves null, so the next call asks again.
  if (!t.keyNames) t.keyNames = Z_TextTable::Acquire(kKeyNameTable);
  return t.keyNames;
}

void GameOptionTexts::Shutdown() {
  OptionTexts& t = OptionTextCache();
  // Released before the reset below, which would otherwise lose the only pointer to the table.
  if (t.keyNames) Z_TextTable::Release(t.keyNames);
  t = OptionTexts();
}

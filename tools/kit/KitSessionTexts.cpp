/*
 * Supplies fixed lists of text entries, each an id with its words, for the session, the chat and
 * file messages, and joins two such lists into one ordered by id. The lists are built anew on each
 * call and share no state, so a caller may change what it gets.
 */
#include "tools/kit/KitSessionTexts.h"

#include <algorithm>

namespace kit {

// The close reasons run without a gap from 4511 to 4527. Some share their words, such as 4520,
// 4524 and 4526 (reasons 9, 13 and 15), but each keeps its own entry because the id is what a text
// is found by.
std::vector<TextTableEntry> DemoSessionTexts() {
  return {
      {4400, u"Free for all"},
      {4401, u"Skirmish"},
      {4402, u"Teams"},
      {4403, u"Last stronghold"},
      {4404, u"Conquest"},
      {4511, u"The connection was lost."},
      {4512, u"A player left the game."},
      {4513, u"The game is full."},
      {4514, u"A message was too short to read."},
      {4515, u"The game's settings differ from yours."},
      {4516, u"The game runs another version."},
      {4517, u"No free place was left."},
      {4518, u"The other players never answered."},
      {4519, u"The host turned you away."},
      {4520, u"The connection closed."},
      {4521, u"The game takes no more players."},
      {4522, u"A player fell too far behind."},
      {4523, u"The host closed the game."},
      {4524, u"The connection closed."},
      {4525, u"A player sent orders that could not be read."},
      {4526, u"The connection closed."},
      {4527, u"A player was dropped from the game."},
      {4542, u"No game was found at that address."},
      {4543, u"The request to join could not be sent."},
      {4544, u"The host did not answer in time."},
      {4545, u"Joining was given up."},
      {4546, u"Looking for the game..."},
      {4547, u"Asking to join..."},
      {4548, u"That game is full."},
      {4560, u"Reaching the other player..."},
      {4561, u"Starting to reach the host."},
      {4562, u"Still reaching the host..."},
      {4563, u"Found a way to the host."},
      {4564, u"Waiting for the host..."},
      {4565, u"Connecting to the host..."},
      {4570, u"You joined the game."},
      {4590, u"You do not have the map of this game."},
      {4592, u"Your copy of this game's map differs from the host's."},
  };
}

std::vector<TextTableEntry> DemoChatTexts() {
  // Sender and text; the private line names the receiver too.
  // With the session's notice of a player whose orders could not be read
  // (the name goes before it).
  return {{29, u"sent data that could not be read."},
          {30, u"and others sent data that could not be read."},
          {60, u"%s: %s"},
          {61, u"%s (team): %s"},
          {62, u"%s to %s: %s"}};
}

// The first list is taken by value, so the caller's own stays as it was.
std::vector<TextTableEntry> MergeTexts(std::vector<TextTableEntry> a, const std::vector<TextTableEntry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  // Being stable, the sort leaves entries with equal ids in the order they came: those of a before
  // those of b. Neither is dropped.
  std::stable_sort(a.begin(), a.end(), [](const TextTableEntry& x, const TextTableEntry& y) { return x.id < y.id; });
  return a;
}

std::vector<TextTableEntry> DemoFileMessageTexts() {
  // The first four take a name and then a reason. The reasons start in lower case because they
  // follow the colon: 9600 with 9611 reads "The saved game X could not be loaded: the file is
  // damaged or cut short."
  return {
      {9600, u"The saved game %s could not be loaded: %s"},
      {9601, u"The game could not be saved as %s: %s"},
      {9602, u"This battle cannot be recorded to %s: %s"},
      {9603, u"The replay %s cannot be played: %s"},
      {9610, u"the file is missing or cannot be read."},
      {9611, u"the file is damaged or cut short."},
      {9612, u"the disk is full or the file may not grow. The earlier file is kept."},
      {9613, u"it was made by another version of the game."},
  };
}

}  // namespace kit

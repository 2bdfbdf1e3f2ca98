#pragma once
#include <vector>

#include "tools/kit/TextTableWriter.h"

namespace kit {

// The interface texts the multiplayer session names: game types (4400 + type),
// leave and close reasons (4511 + reason), joining failures (4542..4548),
// address-translation progress (4560 + code) and the joined notice (4570).
std::vector<TextTableEntry> DemoSessionTexts();

// The battle's chat lines (60 to all, 61 to the team, 62 private), which go
// into the interface text table.
std::vector<TextTableEntry> DemoChatTexts();

// The player's messages about files (9600 + what failed, each taking the
// file's name and the reason at its "%s" marks; 9610 + the reason).
std::vector<TextTableEntry> DemoFileMessageTexts();

// Entries merged in id order (the text table is searched by id).
std::vector<TextTableEntry> MergeTexts(std::vector<TextTableEntry> a, const std::vector<TextTableEntry>& b);

}  // namespace kit

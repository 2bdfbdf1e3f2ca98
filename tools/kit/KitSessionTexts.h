#pragma once
#include <vector>

#include "tools/kit/TextTableWriter.h"

namespace kit {

// The interface texts the multiplayer session names: game types (4400 + type),
// leave and close reasons (4511 + reason), joining failures (4542..4548),
// address-translation progress (4560 + code) and the joined notice (4570).
std::vector<TextTableEntry> DemoSessionTexts();

// The player's messages about files (9600 + what failed, each taking the
// file's name and the reason at its "%s" marks; 9610 + the reason).
std::vector<TextTableEntry> DemoFileMessageTexts();

// Entries merged in id order (the text table is searched by id).
std::vector<TextTableEntry> MergeTexts(std::vector<TextTableEntry> a, const std::vector<TextTableEntry>& b);

}  // namespace kit

#pragma once
#include <vector>

#include "tools/kit/TextTableWriter.h"

namespace kit {

// The interface texts the multiplayer session names: game types (4400 + type),
// leave and close reasons (4511 + reason), joining failures (4542..4548),
// address-translation progress (4560 + code) and the joined notice (4570).
std::vector<TextTableEntry> DemoSessionTexts();

// Entries merged in id order (the text table is searched by id).
std::vector<TextTableEntry> MergeTexts(std::vector<TextTableEntry> a, const std::vector<TextTableEntry>& b);

}  // namespace kit

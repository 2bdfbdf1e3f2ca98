// Z_File's archive entries. Until archives are mounted there is no entry to
// open, so every operation answers false.
#include "foundation/Z_File.h"

bool Z_File::EntryOpenByName(Z_Archive*) { return false; }
bool Z_File::EntryOpenByIndex(int32_t, Z_Archive*) { return false; }
bool Z_File::EntryRead(void*, uint64_t) { return false; }
bool Z_File::EntrySeek(uint64_t) { return false; }
bool Z_File::EntryTell(uint64_t&) { return false; }
bool Z_File::EntrySize(uint64_t&) { return false; }
void Z_File::EntryClose() {}

/*
 * Rebuilds the string array at its starting size; the constructor allocates nothing, so items stay
 * null until the first Reset.
 */
#include "foundation/Z_StringList.h"

#include "foundation/Z_String.h"

Z_StringList::Z_StringList(uint32_t initialCount, uint32_t growStep)
    : initialCount_(initialCount), growStep_(growStep) {}

Z_StringList::~Z_StringList() { Z_String::DeleteArray(items_); }

void Z_StringList::Reset() {
  Z_String::DeleteArray(items_);
  items_ = initialCount_ ? new Z_String[initialCount_] : nullptr;
  count_ = initialCount_;
  used_ = 0;
}

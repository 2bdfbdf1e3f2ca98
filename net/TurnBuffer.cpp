#include "net/TurnBuffer.h"

#include <cstring>

#include "net/MultiplayerSession.h"

TurnBuffer& TurnBuffer::Instance() {
  static TurnBuffer buffer;
  return buffer;
}

bool TurnBuffer::Append(const uint8_t* record, uint32_t length) {
  if (length > kCapacity) return false;
  if (left < length) MultiplayerSession::EndTurn();
  // The send may have failed and left the records in place.
  if (left < length) return false;
  std::memcpy(data + used, record, length);
  used += length;
  left -= length;
  return true;
}

void TurnBuffer::Empty() {
  used = 0;
  left = kCapacity;
}

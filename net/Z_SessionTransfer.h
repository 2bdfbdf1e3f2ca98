#pragma once
#include <cstdint>

#include "foundation/Z_File.h"
#include "foundation/Z_FixedString.h"

// One file moving between this machine and one player over the player's
// reliable connection. Both sides keep one per offer: the sender from SendFile
// until the last chunk went out, the receiver from the offer until the file is
// complete. The receiver's file is made under a temporary name that becomes
// `path` only when the last byte arrived, so an aborted receive leaves nothing.
struct Z_SessionTransfer {
  enum Kind : int32_t { kCleared = -1, kOffered = 0, kIncoming = 1, kOfferedToUs = 2 };

  // On the sender the file to send; on the receiver the bare name from the
  // offer until the game replaces it with the full path to write.
  Z_FixedString<260> path;
  Z_File file;
  uint32_t id = 0;
  int32_t playerId = -1;
  uint32_t connection = 0xFFFFFFFFu;
  uint64_t size = 0;
  uint64_t done = 0;
  float progress = 0.0f;
  // Chunk control of the sending side: the chunk shrinks while the
  // connection's queue backs up and grows again while it stays empty.
  uint32_t chunk = 100;
  uint32_t lastChunk = 100;
  uint32_t minChunk = 10;
  uint32_t maxChunk = 500000;
  uint32_t chunkStep = 20;
  uint32_t chunksSent = 0;
  uint32_t nextSendTime = 0;
  // Sent as 0 and only stored by the receiver.
  uint32_t offset = 0;
  uint32_t userValue = 0;
  int32_t kind = kCleared;

  // done / size; an empty file is complete.
  void UpdateProgress() { progress = size ? float(double(done) / double(size)) : 1.0f; }
};

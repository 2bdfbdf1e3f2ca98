#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Random.h"
#include "net/Z_NetAddress.h"

// Network conditions for tests, applied by a datagram socket that has a filter
// installed: percentages of datagrams lost on sending and on receiving, a
// delay range, duplicates, and reordering (a reordered datagram gets extra
// delay so later ones overtake it). wouldBlockSends makes that many first send
// attempts answer "would block" as a full system buffer does.
struct Z_DataGramFilterSettings {
  uint32_t seed = 1;
  uint32_t sendLoss = 0;
  uint32_t receiveLoss = 0;
  uint32_t delayMin = 0;
  uint32_t delayMax = 0;
  uint32_t duplicate = 0;
  uint32_t reorder = 0;
  uint32_t reorderDelay = 0;
  uint32_t wouldBlockSends = 0;
  // Sees every datagram the socket is asked to send, before any loss, so a
  // test can count what one side put on the wire and when.
  void (*watchSend)(void* user, uint32_t now, const uint8_t* data, uint32_t length) = nullptr;
  void* watchUser = nullptr;
};

// The filter's decisions and the delayed copies it holds. It draws from its own
// seeded generator in a fixed order per datagram, so one seed and one traffic
// pattern always give one outcome and a failing run replays. Copies are the
// filter's own: the sender's buffer goes back to its pool at once.
class Z_DataGramFilter {
 public:
  struct Copy {
    uint32_t due = 0;
    uint32_t order = 0;
    Z_NetAddress to;
    std::vector<uint8_t> bytes;
  };

  struct Counts {
    uint32_t sends = 0;
    uint32_t sendsLost = 0;
    uint32_t receivesLost = 0;
    uint32_t delayed = 0;
    uint32_t duplicated = 0;
    uint32_t reordered = 0;
  };

  explicit Z_DataGramFilter(const Z_DataGramFilterSettings& settings);

  // Hands a datagram about to be sent to the settings' watcher, if any.
  void Watch(uint32_t now, const uint8_t* data, uint32_t length) const {
    if (settings_.watchSend && data) settings_.watchSend(settings_.watchUser, now, data, length);
  }
  // True when the datagram is to be lost on the way out.
  bool LoseSend();
  bool LoseReceive();
  // True (once per count) when the next system send is to answer "would block".
  bool TakeWouldBlock();

  // Plans one datagram about to be sent at now: copies for its delayed
  // delivery and its duplicate are kept here; true when the datagram itself
  // goes out at once.
  bool Plan(uint32_t now, const uint8_t* data, uint32_t length, const Z_NetAddress& to);

  // Moves the copies due at now (oldest time first, then in planning order) into out.
  void TakeDue(uint32_t now, std::vector<Copy>& out);
  uint32_t Waiting() const { return uint32_t(copies_.size()); }

  const Counts& GetCounts() const { return counts_; }
  const Z_DataGramFilterSettings& Settings() const { return settings_; }

 private:
  bool Draw(uint32_t percent);
  uint32_t DrawDelay();
  void Keep(uint32_t due, const uint8_t* data, uint32_t length, const Z_NetAddress& to);

  Z_DataGramFilterSettings settings_;
  Z_Random random_;
  uint32_t wouldBlockLeft_ = 0;
  uint32_t nextOrder_ = 0;
  std::vector<Copy> copies_;
  Counts counts_;
};

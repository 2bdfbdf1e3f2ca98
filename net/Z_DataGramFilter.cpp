/*
 * Decides the fate of test datagrams: lost, delayed, doubled or sent at once. Plan stores the
 * copies that must wait, and TakeDue later hands over those whose time has come. The sequence of
 * random draws is what makes a run repeatable, so adding, removing or moving a draw changes the
 * outcome for a given seed.
 */
#include "net/Z_DataGramFilter.h"

#include <algorithm>
#include <iterator>

Z_DataGramFilter::Z_DataGramFilter(const Z_DataGramFilterSettings& settings)
    : settings_(settings), wouldBlockLeft_(settings.wouldBlockSends) {
  settings_.sendLoss = std::min(settings_.sendLoss, 100u);
  settings_.receiveLoss = std::min(settings_.receiveLoss, 100u);
  settings_.duplicate = std::min(settings_.duplicate, 100u);
  settings_.reorder = std::min(settings_.reorder, 100u);
  // DrawDelay subtracts unsigned values, so a maximum below the minimum would wrap. A range of 50
  // to 20 becomes a fixed 50.
  if (settings_.delayMax < settings_.delayMin) settings_.delayMax = settings_.delayMin;
  random_.Seed(settings_.seed);
}

bool Z_DataGramFilter::Draw(uint32_t percent) { return percent > 0 && random_.Below(100) < percent; }

uint32_t Z_DataGramFilter::DrawDelay() {
  // The + 1 makes the maximum reachable: 20 to 50 draws Below(31), giving 20 to 50.
  return settings_.delayMin + random_.Below(settings_.delayMax - settings_.delayMin + 1);
}

bool Z_DataGramFilter::LoseSend() {
  ++counts_.sends;
  if (!Draw(settings_.sendLoss)) return false;
  ++counts_.sendsLost;
  return true;
}

bool Z_DataGramFilter::LoseReceive() {
  if (!Draw(settings_.receiveLoss)) return false;
  ++counts_.receivesLost;
  return true;
}

bool Z_DataGramFilter::TakeWouldBlock() {
  if (wouldBlockLeft_ == 0) return false;
  --wouldBlockLeft_;
  return true;
}

void Z_DataGramFilter::Keep(uint32_t due, const uint8_t* data, uint32_t length, const Z_NetAddress& to) {
  Copy c;
  c.due = due;
  c.order = nextOrder_++;
  c.to = to;
  c.bytes.assign(data, data + length);
  copies_.push_back(std::move(c));
}

bool Z_DataGramFilter::Plan(uint32_t now, const uint8_t* data, uint32_t length, const Z_NetAddress& to) {
  uint32_t delay = DrawDelay();
  if (Draw(settings_.reorder)) {
    delay += settings_.reorderDelay;
    ++counts_.reordered;
  }
  const bool duplicate = Draw(settings_.duplicate);
  // Drawn even without a duplicate, so the number of draws does not depend on the previous result.
  const uint32_t duplicateDelay = DrawDelay();
  if (delay > 0) {
    Keep(now + delay, data, length, to);
    ++counts_.delayed;
  }
  if (duplicate) {
    Keep(now + duplicateDelay, data, length, to);
    ++counts_.duplicated;
  }
  return delay == 0;
}

// The signed difference survives clock wraparound: at now 5, a copy due at 0xFFFFFFFE is 7 ticks
// late, while one due at 20 gives -15 and waits.
void Z_DataGramFilter::TakeDue(uint32_t now, std::vector<Copy>& out) {
  out.clear();
  auto waiting = std::stable_partition(copies_.begin(), copies_.end(),
                                       [now](const Copy& c) { return int32_t(now - c.due) < 0; });
  std::move(waiting, copies_.end(), std::back_inserter(out));
  copies_.erase(waiting, copies_.end());
  std::sort(out.begin(), out.end(), [now](const Copy& a, const Copy& b) {
    const int32_t da = int32_t(a.due - now), db = int32_t(b.due - now);
    return da != db ? da < db : a.order < b.order;
  });
}

/*
 * Stamps queued entries with rising order numbers, so that a walk resumes by stamp and not by
 * position after entries were added or taken.
 */
#include "online/ChatCallbackQueue.h"

#include <algorithm>

bool ChatCallbackQueue::Push(ChatCallbackEntry&& entry) {
  // A refused entry uses up no order number.
  if (entries_.size() >= kMaxEntries) return false;
  entry.order = nextOrder_++;
  entries_.push_back(std::move(entry));
  return true;
}

bool ChatCallbackQueue::HasRequest(int32_t requestId) const {
  for (const ChatCallbackEntry& e : entries_)
    if (e.requestId == requestId) return true;
  return false;
}

size_t ChatCallbackQueue::After(uint64_t after) const {
  // Mostly the walk has just taken the front: the next entry is the new front.
  if (entries_.empty() || entries_.front().order > after) return 0;
  // The deque stays sorted by order: with orders 3, 5 and 9, an after of 5 gives position 2.
  const auto it = std::upper_bound(entries_.begin(), entries_.end(), after,
                                   [](uint64_t value, const ChatCallbackEntry& e) { return value < e.order; });
  return size_t(it - entries_.begin());
}

ChatCallbackEntry ChatCallbackQueue::Take(size_t i) {
  ChatCallbackEntry e = std::move(entries_[i]);
  entries_.erase(entries_.begin() + ptrdiff_t(i));
  return e;
}

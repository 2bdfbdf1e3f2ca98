/*
 * Keeps pointers to keys in a doubly linked list sorted by time and finds the key current at a
 * given time. Nodes come from blocks threaded on a free chain; a refused insert puts its node
 * back. Find places the cursor from which Next, Prev and EvaluatePair continue.
 */
#include "foundation/Z_KeyTrack.h"

#include <cmath>
#include <new>

bool Z_KeyTrack::AllocateBlock(uint32_t count) {
  // This makes a growth count of 0 mean a fixed capacity.
  if (count == 0) return false;
  Block* block = new (std::nothrow) Block{};
  Node* storage = block ? new (std::nothrow) Node[count] : nullptr;
  if (!storage) {
    delete block;
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) storage[i] = Node{0.0f, nullptr, i + 1 < count ? &storage[i + 1] : nullptr, nullptr};
  block->storage = storage;
  block->next = blocks_;
  blocks_ = block;
  // Replaces the free chain outright, so it must be empty on entry or its nodes would be lost
  // until the blocks are freed.
  free_ = storage;
  return true;
}

void Z_KeyTrack::FreeBlocks() {
  while (blocks_) {
    Block* next = blocks_->next;
    delete[] blocks_->storage;
    delete blocks_;
    blocks_ = next;
  }
  free_ = nullptr;
}

Z_KeyTrack::Node* Z_KeyTrack::TakeFreeNode() {
  if (!free_ && !AllocateBlock(growthCount_)) return nullptr;
  Node* node = free_;
  free_ = node->next;
  return node;
}

void Z_KeyTrack::ReturnNode(Node* node) {
  if (!node) return;
  node->next = free_;
  free_ = node;
}

uint32_t Z_KeyTrack::FreeNodeCount() const {
  uint32_t n = 0;
  for (const Node* node = free_; node; node = node->next) ++n;
  return n;
}

bool Z_KeyTrack::SetPoolSize(uint32_t firstBlockCount, uint32_t growthCount) {
  firstBlockCount_ = firstBlockCount;
  growthCount_ = growthCount;
  FreeBlocks();
  return AllocateBlock(firstBlockCount);
}

void Z_KeyTrack::Clear() {
  first_ = last_ = cursor_ = nullptr;
  FreeBlocks();
}

bool Z_KeyTrack::Reset(float length, uint32_t firstBlockCount, uint32_t growthCount) {
  length_ = length;
  Clear();
  return SetPoolSize(firstBlockCount, growthCount);
}

bool Z_KeyTrack::ResetKeepSizes() {
  Clear();
  return SetPoolSize(firstBlockCount_, growthCount_);
}

void Z_KeyTrack::Destroy() { Clear(); }

float Z_KeyTrack::WrapTime(float time) const {
  // A zero length would make the remainder NaN; NaN never compares greater.
  if (time > length_ && length_ != 0.0f) return std::fmod(time, length_);
  return time;
}

// The node is taken before the place is known, so a full pool refuses the key without searching.
bool Z_KeyTrack::Insert(void* record, float time) {
  Node* node = TakeFreeNode();
  if (!node) return false;
  if (loop_) time = WrapTime(time);
  *node = Node{time < length_ ? time : length_, record, nullptr, nullptr};
  if (!first_ || !last_) {
    first_ = last_ = node;
  } else if (time < first_->time) {
    node->next = first_;
    first_->prev = node;
    first_ = node;
  } else if (time > last_->time) {
    node->prev = last_;
    last_->next = node;
    last_ = node;
  } else {
    Node* at = first_;
    while (at && !(at->time > time)) {
      if (at->time == time) break;
      at = at->next;
    }
    if (!at || at->time == time) {
      // A second key at one time (or a time no key follows) is refused.
      ReturnNode(node);
      return false;
    }
    node->next = at;
    node->prev = at->prev;
    if (at->prev) at->prev->next = node;
    else first_ = node;
    at->prev = node;
  }
  return true;
}

void* Z_KeyTrack::Find(float time) {
  // This early exit leaves the cursor where it was.
  if (!first_ || !last_ || time < first_->time) return nullptr;
  if (time >= last_->time) {
    if (!loop_) {
      cursor_ = last_;
      return cursor_->value;
    }
    time = WrapTime(time);
  }
  // Resumes at the cursor if it lies before time, otherwise at the second key. With keys at 0, 1,
  // 2 and 3, the cursor on 1 and time 2.5, the scan stops at 3 and steps back to 2.
  Node* at = (cursor_ && cursor_->time < time) ? cursor_ : first_->next;
  while (at && !(at->time > time)) at = at->next;
  cursor_ = at ? at->prev : last_;
  return cursor_->value;
}

// Running off the end without looping clears the cursor, so Next and Prev return null until Find
// sets it again.
void* Z_KeyTrack::Next() {
  if (!cursor_) return nullptr;
  cursor_ = cursor_->next;
  if (!cursor_ && loop_) cursor_ = first_;
  return cursor_ ? cursor_->value : nullptr;
}

void* Z_KeyTrack::Prev() {
  if (!cursor_) return nullptr;
  cursor_ = cursor_->prev;
  if (!cursor_ && loop_) cursor_ = last_;
  return cursor_ ? cursor_->value : nullptr;
}

float Z_KeyTrack::EvaluatePair(float time, void** current, void** next) {
  if (!current || !next) return 0.0f;
  *current = Find(time);
  *next = nullptr;
  if (!*current) return 0.0f;
  // Must wrap as Find did, or the fraction would be measured from another lap.
  const float t = loop_ ? WrapTime(time) : time;
  if (cursor_->next) {
    *next = cursor_->next->value;
    // Keys at 2 and 6 and a time of 3 give 0.25.
    return (t - cursor_->time) / (cursor_->next->time - cursor_->time);
  }
  if (!loop_) return 0.0f;
  *next = first_->value;
  // When looping, the last key blends towards the first over the rest of the track: last key 8,
  // length 10 and time 9 give 0.5.
  const float span = length_ - cursor_->time;
  if (span == 0.0f) return 0.0f;
  return (t - cursor_->time) / span;
}

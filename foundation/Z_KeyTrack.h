#pragma once
#include <cstdint>

// Time-keyed list: pointers to caller-owned key records kept sorted by time,
// with a track length, a loop flag and a node pool of its own. The track never
// reads the records; it answers which key is current at a time, which follows
// it and how far between them the time lies. A cursor remembers the last key
// found so a forward-running clock costs a step or two per query, which makes
// every query a write: one track must not be queried from two threads at once.
class Z_KeyTrack {
 public:
  struct Node {
    float time;
    void* value;
    Node* next;
    Node* prev;
  };

  Z_KeyTrack() = default;
  ~Z_KeyTrack() { Destroy(); }
  Z_KeyTrack(const Z_KeyTrack&) = delete;
  Z_KeyTrack& operator=(const Z_KeyTrack&) = delete;

  // Stores both counts, frees every block, then allocates the first block;
  // false when the first block count is 0.
  bool SetPoolSize(uint32_t firstBlockCount, uint32_t growthCount);
  // Forgets every key and frees every block; the counts stay.
  void Clear();
  // Length, clear, then SetPoolSize. Readers size the pool to exactly their
  // key count with growth 0, so the track holds one node per key read.
  bool Reset(float length, uint32_t firstBlockCount, uint32_t growthCount);
  bool ResetKeepSizes();
  void Destroy();

  // False when the pool is exhausted or a key already sits at that time (the
  // refused key uses no capacity). The stored time is clamped to the length.
  bool Insert(void* record, float time);
  // time modulo the length when time is beyond it; a track of length 0 or NaN
  // never wraps.
  float WrapTime(float time) const;
  // The key current at `time` (the last at or before it), or null before the
  // first key; moves the cursor.
  void* Find(float time);
  void* Next();
  void* Prev();
  // The current and following key and the fraction of the way between them;
  // the fraction is not clamped.
  float EvaluatePair(float time, void** current, void** next);

  float GetLength() const { return length_; }
  void SetLength(float length) { length_ = length; }
  bool GetLoop() const { return loop_ != 0; }
  void SetLoop(bool loop) { loop_ = loop ? 1 : 0; }
  const Node* First() const { return first_; }
  const Node* Last() const { return first_ ? last_ : nullptr; }
  const Node* Cursor() const { return cursor_; }
  // Nodes currently on the free chain (what further inserts can still take).
  uint32_t FreeNodeCount() const;

 private:
  struct Block {
    Node* storage;
    Block* next;
  };
  Node* TakeFreeNode();
  void ReturnNode(Node* node);
  bool AllocateBlock(uint32_t count);
  void FreeBlocks();

  Node* free_ = nullptr;
  uint32_t firstBlockCount_ = 0;
  uint32_t growthCount_ = 0;
  Block* blocks_ = nullptr;
  float length_ = 0.0f;
  uint8_t loop_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  Node* cursor_ = nullptr;
};

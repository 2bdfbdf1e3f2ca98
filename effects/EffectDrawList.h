#pragma once
#include <cstdint>
#include <vector>

class Effect;
class EffectParticle;

// The particles an effect system draws this frame, each with its sort key
// (the squared distance from the view point). The entries sit side by side
// in one array sized once: sorting many particles every frame reads no
// particle and follows no links.
class EffectDrawList {
 public:
  // A sort key and the place of its particle among those added since the
  // list was last emptied (eight bytes: the sort moves only these).
  struct Entry {
    float key;
    uint32_t slot;
  };

  // Room for capacity entries (kept when already larger); queued entries stay.
  void Reserve(uint32_t capacity);
  uint32_t Capacity() const { return capacity_; }
  uint32_t Count() const { return count_; }
  // Refused when full or without a particle (inline: one call per live
  // particle per frame).
  bool Add(EffectParticle* particle, float key) {
    // Slots of entries removed since the list was emptied are not reused.
    if (!particle || added_ >= capacity_) return false;
    particles_[added_] = particle;
    entries_[count_++] = Entry{key, added_++};
    return true;
  }
  void Clear() { count_ = added_ = 0; }
  // Drops every entry of the effect's particles, keeping the others' order.
  void RemoveEffect(const Effect* effect);
  // Farthest first. Equal keys end in the order the list's own quicksort
  // gives them (median of three, the pivot parked next to the end, ranges of
  // up to nine finished by insertion, equal entries never exchanged), so the
  // drawing order is the same as sorting a linked list of the particles.
  void SortFarthestFirst();

  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + count_; }
  EffectParticle* ParticleOf(const Entry& e) const { return particles_[e.slot]; }

 private:
  std::vector<Entry> entries_;
  std::vector<EffectParticle*> particles_;
  uint32_t added_ = 0;  // particles_ used since the list was emptied
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
};

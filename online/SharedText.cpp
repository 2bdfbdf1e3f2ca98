/*
 * Keeps one counted copy of each distinct text per thread in a chained hash table. Add finds or
 * stores a text and answers a pointer to the characters inside its entry; AddReference and Release
 * step back from that pointer to the entry, so they accept only pointers that Add gave. The table
 * is thread-local, so a text must be released on the thread that added it.
 */
#include "online/SharedText.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A text's entry: the text lives inside it, so a shared text finds its
// entry at once; the chain is linked both ways for an unlink in place.
struct SharedTextEntry {
  SharedTextEntry* next;
  SharedTextEntry* previous;
  uint32_t hash;
  uint32_t references;
  char text[1];
};

struct SharedTextTable {
  SharedTextEntry* buckets[SharedText::kBuckets] = {};
  uint32_t count = 0;
};

thread_local SharedTextTable* gSharedTexts = nullptr;

char SharedTextLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

SharedTextEntry* EntryOf(const char* shared) {
  return reinterpret_cast<SharedTextEntry*>(const_cast<char*>(shared) - offsetof(SharedTextEntry, text));
}

}  // namespace

// Case is folded here while Add compares exactly: "AB" and "ab" both hash to 1789312219, bucket
// 219, yet stay two entries.
uint32_t SharedText::Hash(const char* text) {
  uint32_t h = 0;
  for (; text && *text; ++text) h = uint32_t(uint8_t(SharedTextLower(*text))) - h * 1664117991u;
  return h;
}

const char* SharedText::Add(const char* text) {
  if (!text) return nullptr;
  if (!gSharedTexts) gSharedTexts = new (std::nothrow) SharedTextTable;
  if (!gSharedTexts) return nullptr;
  const uint32_t hash = Hash(text);
  SharedTextEntry*& head = gSharedTexts->buckets[hash % kBuckets];
  for (SharedTextEntry* e = head; e; e = e->next)
    if (e->hash == hash && std::strcmp(e->text, text) == 0) {
      ++e->references;
      return e->text;
    }
  const size_t length = std::strlen(text);
  // The entry's one-character text already has room for the terminator, so only the length is
  // added.
  SharedTextEntry* e = static_cast<SharedTextEntry*>(std::malloc(sizeof(SharedTextEntry) + length));
  if (!e) {
    // A table created just for this text must not stay behind empty: it exists only while it holds
    // entries.
    if (gSharedTexts->count == 0) {
      delete gSharedTexts;
      gSharedTexts = nullptr;
    }
    return nullptr;
  }
  std::memcpy(e->text, text, length + 1);
  e->hash = hash;
  e->references = 1;
  e->previous = nullptr;
  e->next = head;
  if (head) head->previous = e;
  head = e;
  ++gSharedTexts->count;
  return e->text;
}

const char* SharedText::AddReference(const char* shared) {
  if (shared) ++EntryOf(shared)->references;
  return shared;
}

void SharedText::Release(const char* shared) {
  if (!shared || !gSharedTexts) return;
  SharedTextEntry* e = EntryOf(shared);
  if (--e->references) return;
  // Without a previous entry this one heads its chain, and the stored hash leads back to the
  // bucket.
  if (e->previous)
    e->previous->next = e->next;
  else
    gSharedTexts->buckets[e->hash % kBuckets] = e->next;
  if (e->next) e->next->previous = e->previous;
  std::free(e);
  if (--gSharedTexts->count == 0) {
    delete gSharedTexts;
    gSharedTexts = nullptr;
  }
}

uint32_t SharedText::Count() { return gSharedTexts ? gSharedTexts->count : 0; }

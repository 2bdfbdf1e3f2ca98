#include "online/SharedText.h"

#include <cstdlib>
#include <cstring>

namespace {

struct SharedTextEntry {
  SharedTextEntry* next;
  uint32_t references;
  char text[1];
};

struct SharedTextTable {
  SharedTextEntry* buckets[SharedText::kBuckets] = {};
  uint32_t count = 0;
};

thread_local SharedTextTable* gSharedTexts = nullptr;

char SharedTextLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

uint32_t SharedText::Hash(const char* text) {
  uint32_t h = 0;
  for (; text && *text; ++text) h = uint32_t(uint8_t(SharedTextLower(*text))) - h * 1664117991u;
  return h;
}

const char* SharedText::Add(const char* text) {
  if (!text) return nullptr;
  if (!gSharedTexts) gSharedTexts = new (std::nothrow) SharedTextTable;
  if (!gSharedTexts) return nullptr;
  SharedTextEntry*& head = gSharedTexts->buckets[Hash(text) % kBuckets];
  for (SharedTextEntry* e = head; e; e = e->next)
    if (std::strcmp(e->text, text) == 0) {
      ++e->references;
      return e->text;
    }
  const size_t length = std::strlen(text);
  SharedTextEntry* e = static_cast<SharedTextEntry*>(std::malloc(sizeof(SharedTextEntry) + length));
  if (!e) {
    if (gSharedTexts->count == 0) {
      delete gSharedTexts;
      gSharedTexts = nullptr;
    }
    return nullptr;
  }
  std::memcpy(e->text, text, length + 1);
  e->references = 1;
  e->next = head;
  head = e;
  ++gSharedTexts->count;
  return e->text;
}

void SharedText::Release(const char* shared) {
  if (!shared || !gSharedTexts) return;
  SharedTextEntry** link = &gSharedTexts->buckets[Hash(shared) % kBuckets];
  for (; *link; link = &(*link)->next) {
    SharedTextEntry* e = *link;
    if (e->text != shared) continue;
    if (--e->references == 0) {
      *link = e->next;
      std::free(e);
      if (--gSharedTexts->count == 0) {
        delete gSharedTexts;
        gSharedTexts = nullptr;
      }
    }
    return;
  }
}

uint32_t SharedText::Count() { return gSharedTexts ? gSharedTexts->count : 0; }

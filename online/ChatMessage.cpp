/*
 * Takes one chat line apart in a left-to-right pass over the object's own copy of the text. The
 * parameters are then cut a second time, into a list. Parse clears the earlier results first, so
 * an object can be reused and shows nothing of the line before, even when it returns false.
 */
#include "online/ChatMessage.h"

#include <cstring>

namespace {

std::optional<std::string> NonEmpty(const char* from, const char* to) {
  if (to <= from) return std::nullopt;
  return std::string(from, to);
}

void SplitAtSpaces(const char* from, const char* to, std::vector<std::string>& out) {
  while (from < to) {
    while (from < to && *from == ' ') ++from;
    const char* word = from;
    while (from < to && *from != ' ') ++from;
    if (from > word) out.emplace_back(word, from);
  }
}

}  // namespace

bool ChatMessage::Parse(const char* text, size_t length) {
  // Field by field, so that a message parsed line after line keeps its room.
  line.assign(text, length);
  prefix.reset();
  prefixNick.reset();
  prefixUser.reset();
  prefixHost.reset();
  command.clear();
  firstParam.reset();
  rest.reset();
  params.clear();
  const char* p = line.c_str();
  const char* end = p + line.size();
  while (p < end && (*p == '\r' || *p == '\n')) ++p;
  if (p == end) return false;

  if (*p == ':') {
    const char* from = ++p;
    while (p < end && *p != ' ') ++p;
    prefix = std::string(from, p);
    // The '@' is looked for only behind the '!': "a!b@c" gives a, b and c, but "a@c" is a nick as
    // a whole.
    const char* bang = static_cast<const char*>(std::memchr(from, '!', size_t(p - from)));
    if (!bang) {
      prefixNick = NonEmpty(from, p);
    } else {
      prefixNick = NonEmpty(from, bang);
      const char* at = static_cast<const char*>(std::memchr(bang, '@', size_t(p - bang)));
      prefixUser = NonEmpty(bang + 1, at ? at : p);
      if (at) prefixHost = NonEmpty(at + 1, p);
    }
  }
  while (p < end && *p == ' ') ++p;
  const char* word = p;
  while (p < end && *p != ' ') ++p;
  command.assign(word, p);
  while (p < end && *p == ' ') ++p;

  const char* paramsFrom = p;
  if (p < end && *p != ':') {
    word = p;
    while (p < end && *p != ' ') ++p;
    firstParam = std::string(word, p);
    while (p < end && *p == ' ') ++p;
  }
  if (p < end) rest = std::string(p, end);
  if (!firstParam) paramsFrom = p;

  if (paramsFrom < end) {
    if (*paramsFrom == ':') {
      params.emplace_back(paramsFrom + 1, end);
    } else {
      // The first " :" starts a last parameter that may hold spaces or be empty. "PRIVMSG #a :hi
      // you" gives firstParam "#a", rest ":hi you" and params "#a" and "hi you".
      const char* trailing = nullptr;
      for (const char* q = paramsFrom; q + 1 < end; ++q)
        if (q[0] == ' ' && q[1] == ':') {
          trailing = q;
          break;
        }
      SplitAtSpaces(paramsFrom, trailing ? trailing : end, params);
      if (trailing) params.emplace_back(trailing + 2, end);
    }
  }
  return true;
}

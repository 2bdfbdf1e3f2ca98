/*
 * Wraps the MD5 library calls for one-shot and chunked use; both ways end in Md5DigestHex, which
 * finishes the context and writes the digits.
 */
#include "platform/Md5.h"

#include <md5.h>

namespace platform {

namespace {

void Md5DigestHex(MD5_CTX& context, char out[33]) {
  uint8_t digest[MD5_DIGEST_LENGTH];
  MD5Final(digest, &context);
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) {
    // The high half of the byte comes first: 0xAF becomes 'a', 'f'.
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[32] = 0;
}

}  // namespace

void Md5Hex(const void* data, size_t length, char out[33]) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, static_cast<const uint8_t*>(data), length);
  Md5DigestHex(context, out);
}

static_assert(sizeof(MD5_CTX) <= 128 && alignof(MD5_CTX) <= 8, "Md5Stream's storage holds the context");

Md5Stream::Md5Stream() { Reset(); }

void Md5Stream::Reset() { MD5Init(reinterpret_cast<MD5_CTX*>(context_)); }

void Md5Stream::Update(const void* data, size_t length) {
  MD5Update(reinterpret_cast<MD5_CTX*>(context_), static_cast<const uint8_t*>(data), length);
}

void Md5Stream::FinalHex(char out[33]) {
  Md5DigestHex(*reinterpret_cast<MD5_CTX*>(context_), out);
  // MD5Final has used up the context, so it must be initialised again before it can take more
  // data.
  Reset();
}

}  // namespace platform

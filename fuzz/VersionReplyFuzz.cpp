// Any reply text read as the version check's answer: the texts keep their
// limits and an answer without a new version carries nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const VersionAnswer a = VersionCheck::ReadReply(0, reply);
  if (a.newVersionName.size() > VersionCheck::kMaxName || a.downloadUrl.size() > VersionCheck::kMaxUrl) __builtin_trap();
  if (a.newVersion == 0 && (a.lockout || a.fileId || !a.newVersionName.empty() || !a.downloadUrl.empty()))
    __builtin_trap();
  const VersionAnswer failed = VersionCheck::ReadReply(1, reply);
  if (failed.newVersion != 0) __builtin_trap();
  return 0;
}

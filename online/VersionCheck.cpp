/*
 * Asks a web server whether a newer version exists and reads its backslash-delimited reply into a
 * VersionAnswer. Start builds the URL with Path and passes a heap-allocated PendingCheck through
 * the HTTP client to Completed, which parses the body with ReadReply and runs the caller's
 * callback. SendMotdRequest uses the same client but passes no completion function, so its reply
 * goes unread.
 */
#include "online/VersionCheck.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "online/OnlineUtilities.h"
#include "platform/HttpClient.h"

namespace {

constexpr size_t kMaxValue = 255;

struct PendingCheck {
  VersionCheck::Callback callback;
  void* user;
};

// The value behind the first occurrence of the key (both backslashes): up to
// the next backslash or the end, at most 255 characters; false when absent.
bool ReadValue(const std::string& reply, const char* key, std::string& out) {
  const size_t at = reply.find(key);
  if (at == std::string::npos) return false;
  const size_t from = at + std::char_traits<char>::length(key);
  size_t end = reply.find('\\', from);
  if (end == std::string::npos) end = reply.size();
  out = reply.substr(from, std::min(end - from, kMaxValue));
  return true;
}

// Leading decimal digits (an optional sign first); 0 when there are none.
int32_t ReadInt(const std::string& text) {
  long long v = 0;
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative || (!text.empty() && text[0] == '+')) ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return int32_t(negative ? -v : v);
}

void Completed(int32_t result, const std::string& body, void* user) {
  // Takes over the PendingCheck made by Start and frees it once the callback has returned.
  std::unique_ptr<PendingCheck> check(static_cast<PendingCheck*>(user));
  check->callback(VersionCheck::ReadReply(result, body), check->user);
}

}  // namespace

std::string VersionCheck::Escape(const char* text) {
  // The texts go into the query escaped: they are settings, not ours.
  std::string out;
  for (const char* c = text; c && *c; ++c) {
    // The unsigned value matters for bytes above 127: a negative char would print as more than two
    // hex digits.
    const unsigned char u = static_cast<unsigned char>(*c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' || u == '-' ||
        u == '_' || u == '~') {
      out += char(u);
    } else {
      // Room for the percent sign, two digits and the terminator; a space becomes "%20".
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    }
  }
  return out;
}

// Product 7, version "1.0 b" and distribution 2 give
// "/motd/vercheck.asp?productid=7&versionuniqueid=1.0%20b&distid=2".
std::string VersionCheck::Path(int32_t productId, const char* versionUniqueId, int32_t distributionId) {
  return "/motd/vercheck.asp?productid=" + std::to_string(productId) + "&versionuniqueid=" + Escape(versionUniqueId) +
         "&distid=" + std::to_string(distributionId);
}

std::string VersionCheck::MotdPath(int32_t userId, int32_t productId, const char* versionUniqueId,
                                   int32_t distributionId, const char* uniqueId) {
  return "/motd/motd.asp?userid=" + std::to_string(userId) + "&productid=" + std::to_string(productId) +
         "&versionuniqueid=" + Escape(versionUniqueId) + "&distid=" + std::to_string(distributionId) +
         "&uniqueid=" + Escape(uniqueId);
}

// The other fields are read only after a non-zero newver, so an answer without a new version has
// every field at its default. Absent fields keep their defaults too.
VersionAnswer VersionCheck::ReadReply(int32_t result, const std::string& reply) {
  VersionAnswer a;
  std::string value;
  if (result != 0 || !ReadValue(reply, "\\newver\\", value) || ReadInt(value) == 0) return a;
  a.newVersion = 1;
  a.lockout = ReadValue(reply, "\\lockout\\", value) && ReadInt(value) != 0 ? 1 : 0;
  a.fileId = ReadValue(reply, "\\fpfileid\\", value) ? ReadInt(value) : 0;
  if (ReadValue(reply, "\\newvername\\", value)) a.newVersionName = value.substr(0, kMaxName);
  // ReadValue allows up to 255 characters, so the URL is cut again to its own shorter limit.
  if (ReadValue(reply, "\\dlurl\\", value)) a.downloadUrl = value.substr(0, kMaxUrl);
  return a;
}

bool VersionCheck::Start(const std::string& server, Callback callback, int32_t productId, const char* versionUniqueId,
                         int32_t distributionId, bool blocking, void* user) {
  if (!callback || !versionUniqueId) return false;
  platform::HttpClient& http = platform::HttpClient::Instance();
  if (!http.Start()) return false;
  auto* check = new PendingCheck{callback, user};
  const int32_t handle =
      http.Get(server + Path(productId, versionUniqueId, distributionId), blocking, &Completed, check);
  // A negative handle is taken to mean that Completed will not run, so the check is freed here.
  // The callback and user for the blocking answer come from the parameters, not from the freed
  // check.
  if (handle < 0) {
    delete check;
    // A blocking check that could not start still answers: nothing newer.
    if (blocking) callback(VersionAnswer{}, user);
    return blocking;
  }
  return true;
}

bool VersionCheck::SendMotdRequest(const std::string& server, int32_t userId, int32_t productId,
                                   const char* versionUniqueId, int32_t distributionId, bool blocking) {
  if (!versionUniqueId || server.empty()) return false;
  platform::HttpClient& http = platform::HttpClient::Instance();
  if (!http.Start()) return false;
  // Without a getter the id is null, which Escape turns into an empty value.
  const char* uniqueId = uniqueIdGetter ? uniqueIdGetter() : nullptr;
  return http.Get(server + MotdPath(userId, productId, versionUniqueId, distributionId, uniqueId), blocking, nullptr,
                  nullptr) >= 0;
}

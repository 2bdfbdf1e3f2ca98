#pragma once
#include <cstdint>
#include <string>

// The online service's version check: one GET of
// "<server>/motd/vercheck.asp?productid=..&versionuniqueid=..&distid=.." whose
// reply holds backslash-delimited pairs. The server is a setting of the game
// (empty: no check is made).
struct VersionAnswer {
  int32_t newVersion = 0;
  int32_t lockout = 0;
  std::string newVersionName;  // at most 255 characters
  int32_t fileId = 0;
  std::string downloadUrl;  // at most 100 characters
};

class VersionCheck {
 public:
  using Callback = void (*)(const VersionAnswer& answer, void* user);
  static constexpr size_t kMaxName = 255;
  static constexpr size_t kMaxUrl = 100;

  // Starts the check against the server (an http or https URL without the
  // path); the callback runs from the HTTP client's processing (at once for a
  // blocking check). False without a callback or version text, or when a
  // check that does not block could not start (nothing is reported then).
  static bool Start(const std::string& server, Callback callback, int32_t productId, const char* versionUniqueId,
                    int32_t distributionId, bool blocking, void* user);
  // The answer a reply gives: no newer version for a failed request or one
  // without a non-zero "\newver\".
  static VersionAnswer ReadReply(int32_t result, const std::string& reply);
  // The request's path and query.
  static std::string Path(int32_t productId, const char* versionUniqueId, int32_t distributionId);

  // Tells the same server that this copy went online, with the player's
  // profile id (0 when none is known) and this installation's unique id
  // (through uniqueIdGetter). The answer is not read. False without a version
  // text, or when the request could not start.
  static bool SendMotdRequest(const std::string& server, int32_t userId, int32_t productId,
                              const char* versionUniqueId, int32_t distributionId, bool blocking);
  static std::string MotdPath(int32_t userId, int32_t productId, const char* versionUniqueId,
                              int32_t distributionId, const char* uniqueId);
  // The text percent-encoded outside the unreserved characters.
  static std::string Escape(const char* text);
};

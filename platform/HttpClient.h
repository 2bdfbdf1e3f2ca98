#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The program's one HTTP client: plain GETs of whole http or https URLs over
// libcurl's multi interface, driven by Process from the thread that uses it.
// A request's completion runs inside Process (inside Get for a blocking
// request) with 0 for a 2xx answer and its body, else a non-zero result and an
// empty body. Bodies over kMaxBody bytes fail; every request ends within
// kTimeoutMs; redirects are not followed.
class HttpClient {
 public:
  using Completion = void (*)(int32_t result, const std::string& body, void* user);
  static constexpr size_t kMaxBody = 64 * 1024;
  static constexpr long kTimeoutMs = 10000;
  static constexpr int32_t kMaxRequests = 8;

  static HttpClient& Instance();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the client (nothing when it runs); false when libcurl cannot.
  bool Start();
  // Completes every request under way as failed and stops the client.
  void Shutdown();
  bool IsActive() const;
  // A request handle (0 and up), or -1 when the client does not run, the URL
  // is not http or https, or kMaxRequests are under way. A blocking request
  // has ended, completion run, when this returns.
  int32_t Get(const std::string& url, bool blocking, Completion done, void* user);
  // Moves every request on and completes those that ended.
  void Process();
  int32_t PendingRequests() const;

 private:
  HttpClient();
  ~HttpClient();
  struct State;
  State* state_;
};

}  // namespace platform

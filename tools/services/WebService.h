#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace services {

// The stand-in web service of the version check and the message of the day,
// on 127.0.0.1 only: "/motd/vercheck.asp" answers the reply set with
// SetVersionReply (200 and an empty body until then), "/motd/motd.asp" 200
// with an empty body, anything else 404. Every request line is recorded. One
// thread serves the connections one after the other, each bounded in size and
// time.
class WebService {
 public:
  static constexpr uint32_t kMaxRequestBytes = 16 * 1024;
  static constexpr uint32_t kRequestWaitMs = 2000;

  WebService();
  ~WebService();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // Listens on 127.0.0.1:port (0: the system chooses); false when it cannot.
  bool Start(uint16_t port);
  void Stop();
  bool IsRunning() const;
  uint16_t Port() const;
  // "http://127.0.0.1:<port>".
  std::string Url() const;

  void SetVersionReply(int32_t status, const std::string& body);
  // Called from the service's thread with each request line as it arrives.
  void SetRequestObserver(std::function<void(const std::string&)> observer);

  std::vector<std::string> RequestLines() const;
  // Connections accepted so far (whether or not they sent a request).
  uint32_t Connections() const;
  // Waits at most timeoutMs until count request lines are recorded.
  bool WaitForRequests(size_t count, uint32_t timeoutMs) const;

 private:
  struct State;
  State* state_;
};

}  // namespace services

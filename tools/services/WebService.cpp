/*
 * Plays a small HTTP server on a loopback port, with one thread that takes a connection, reads a
 * request, answers it and closes before accepting the next. Serve accepts and counts, and Answer
 * gathers the text, records its first line, picks the reply and sends it through SendAll. The
 * recorded lines, the reply and the observer live in State under its lock, so callers can change
 * or read them while the thread runs. WaitForRequests sleeps until Answer signals a new line. Stop
 * joins the thread before closing the listener.
 */
#include "tools/services/WebService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/TcpSocket.h"

namespace services {

struct WebService::State {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  platform::SocketHandle listener = platform::kNoSocket;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  int32_t versionStatus = 200;
  std::string versionBody;
  std::function<void(const std::string&)> observer;
  std::vector<std::string> lines;
  uint32_t connections = 0;

  void Serve();
  void Answer(platform::SocketHandle c);
};

namespace {

bool WaitReadable(platform::SocketHandle s, uint32_t ms) {
  bool readable = false, writable = false;
  int32_t error = 0;
  // UdpWait counts in microseconds, hence the factor of 1000. A failed wait gives false just as a
  // timeout does.
  return platform::UdpWait(s, ms * 1000, false, readable, writable, error) && readable;
}

// Sends the whole text unless the peer stops reading for kRequestWaitMs.
void SendAll(platform::SocketHandle c, const std::string& text) {
  // Without blocking, a full send buffer comes back as kSocketWouldBlock instead of holding the
  // only thread past the deadline.
  platform::SocketSetBlocking(c, false);
  // Set once for the whole text; bytes going out do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WebService::kRequestWaitMs);
  for (size_t sent = 0; sent < text.size() && std::chrono::steady_clock::now() < deadline;) {
    int32_t error = 0;
    const int32_t n = platform::TcpSend(c, text.data() + sent, uint32_t(text.size() - sent), error);
    if (n > 0) {
      sent += size_t(n);
    } else if (error == platform::kSocketWouldBlock) {
      bool readable = false, writable = false;
      // Waits up to 50 ms for room; the result is not needed, as the loop tries again until the
      // deadline.
      platform::UdpWait(c, 50000, true, readable, writable, error);
    } else {
      return;
    }
  }
}

// The path without its query, from "GET <target> HTTP/1.1".
std::string RequestPath(const std::string& line) {
  // For "GET /motd/motd.asp?x=1 HTTP/1.1" the spaces are at 3 and 22, the target is the 18
  // characters between, and the cut at "?" leaves "/motd/motd.asp". Without a second space the
  // rest of the line is the target.
  const size_t from = line.find(' ');
  if (from == std::string::npos) return std::string();
  const size_t to = line.find(' ', from + 1);
  std::string target = line.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
  return target.substr(0, target.find('?'));
}

}  // namespace

void WebService::State::Serve() {
  while (!stop) {
    // The short wait bounds how long Stop waits for an idle thread.
    if (!WaitReadable(listener, 50)) continue;
    uint32_t ip = 0;
    uint16_t from = 0;
    int32_t error = 0;
    const platform::SocketHandle c = platform::TcpAccept(listener, ip, from, error);
    if (c == platform::kNoSocket) continue;
    {
      std::lock_guard<std::mutex> guard(lock);
      ++connections;
    }
    changed.notify_all();
    Answer(c);
    // Answer returns early on some paths and never closes the socket itself, so it is closed here
    // for each of them.
    platform::TcpClose(c);
  }
}

void WebService::State::Answer(platform::SocketHandle c) {
  std::string request;
  // One deadline for the whole request, so a client that sends a byte now and then cannot hold the
  // thread longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
  char buffer[2048];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes && !stop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Waits in slices of at most 50 ms so that stop is noticed: with 1500 ms left it waits 50,
    // with 20 left it waits 20.
    if (!WaitReadable(c, uint32_t(left.count() < 50 ? left.count() : 50))) continue;
    int32_t error = 0;
    const int32_t n = platform::TcpReceive(c, buffer, sizeof buffer, error);
    if (n <= 0) break;
    request.append(buffer, size_t(n));
  }
  const size_t end = request.find("\r\n");
  // A complete first line is answered even if the headers never ended; without one the connection
  // closes unanswered and unrecorded.
  if (end == std::string::npos) return;
  const std::string line = request.substr(0, end);
  int32_t status = 404;
  std::string body;
  std::function<void(const std::string&)> observe;
  {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
    // Copied so that it can be called after the lock is released; it may then use the locking
    // methods, but not Stop, which would join its own thread.
    observe = observer;
    const std::string path = RequestPath(line);
    if (line.rfind("GET ", 0) == 0 && path == "/motd/vercheck.asp") {
      status = versionStatus;
      body = versionBody;
    } else if (line.rfind("GET ", 0) == 0 && path == "/motd/motd.asp") {
      status = 200;
    }
  }
  // Waiters wake before the reply is sent, so a recorded request does not mean that its client has
  // been answered.
  changed.notify_all();
  if (observe) observe(line);
  SendAll(c, "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                 "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
  platform::TcpShutdown(c, false);
}

WebService::WebService() : state_(new State) {}
WebService::~WebService() {
  Stop();
  delete state_;
}

bool WebService::Start(uint16_t port) {
  if (IsRunning()) return false;
  int32_t error = 0;
  state_->listener = platform::TcpListen(platform::kIPv4Loopback, port, 16, error);
  if (state_->listener == platform::kNoSocket) return false;
  if (!platform::SocketLocalPort(state_->listener, state_->port, error)) {
    platform::TcpClose(state_->listener);
    state_->listener = platform::kNoSocket;
    return false;
  }
  state_->stop = false;
  // Started last, when the listener and port are set, because the thread reads the listener
  // without the lock.
  state_->thread = std::thread([s = state_] { s->Serve(); });
  return true;
}

void WebService::Stop() {
  if (!state_->thread.joinable()) return;
  state_->stop = true;
  state_->thread.join();
  platform::TcpClose(state_->listener);
  state_->listener = platform::kNoSocket;
}

bool WebService::IsRunning() const { return state_->thread.joinable(); }
uint16_t WebService::Port() const { return state_->port; }
std::string WebService::Url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void WebService::SetVersionReply(int32_t status, const std::string& body) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->versionStatus = status;
  state_->versionBody = body;
}

void WebService::SetRequestObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->observer = std::move(observer);
}

std::vector<std::string> WebService::RequestLines() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->lines;
}

uint32_t WebService::Connections() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->connections;
}

bool WebService::WaitForRequests(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(state_->lock);
  // Counts lines since construction, as they are never cleared: after two requests, waiting for
  // the next one takes a count of 3.
  return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state_->lines.size() >= count; });
}

}  // namespace services

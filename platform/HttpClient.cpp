/*
 * Runs HTTP GET requests on one libcurl multi handle, without a thread of its own. Start must
 * succeed before Get accepts anything; transfers then advance only inside Process or a blocking
 * Get, where Drain passes finished ones to Finish. A request that Get accepted has its completion
 * called once, from Finish or from Shutdown, on the thread making that call. Nothing here takes a
 * lock, so calls from several threads need outside ordering.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace platform {

// A request under way: its easy handle, completion and the body so far.
struct HttpRequest {
  CURL* easy = nullptr;
  int32_t handle = -1;
  HttpClient::Completion done = nullptr;
  void* user = nullptr;
  std::string body;
  bool tooLong = false;
};

namespace {

size_t CollectHttpBody(char* data, size_t size, size_t count, void* user) {
  HttpRequest& r = *static_cast<HttpRequest*>(user);
  const size_t n = size * count;
  // A body of exactly kMaxBody bytes still passes; a chunk that would exceed it is dropped whole.
  if (r.body.size() + n > HttpClient::kMaxBody) {
    r.tooLong = true;
    return 0;  // ends the transfer with a write error
  }
  r.body.append(data, n);
  return n;
}

bool IsHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

struct HttpClient::State {
  CURLM* multi = nullptr;
  bool globalInit = false;
  int32_t nextHandle = 0;
  // Held by pointer because libcurl keeps the raw address of each request, which must not move
  // when the vector grows.
  std::vector<std::unique_ptr<HttpRequest>> requests;

  void Finish(HttpRequest* r, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
    const bool ok = code == CURLE_OK && !r->tooLong && status >= 200 && status < 300;
    // Taken out of the list before the completion runs: it may start another.
    std::unique_ptr<HttpRequest> owned;
    for (auto it = requests.begin(); it != requests.end(); ++it)
      if (it->get() == r) {
        owned = std::move(*it);
        requests.erase(it);
        break;
      }
    curl_multi_remove_handle(multi, r->easy);
    curl_easy_cleanup(r->easy);
    r->easy = nullptr;
    // The result is 0 with the body on success, libcurl's code if the transfer failed, or -1 if it
    // finished with a status outside 200 to 299. A 404 therefore gives -1 and an empty body.
    if (r->done) r->done(ok ? 0 : (code != CURLE_OK ? int32_t(code) : -1), ok ? r->body : std::string(), r->user);
  }

  void Drain() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      HttpRequest* r = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &r);
      // The result is passed by value, since the message is no longer valid once Finish removes
      // the handle.
      if (r) Finish(r, m->data.result);
    }
  }

  bool Pending(int32_t handle) const {
    for (const auto& r : requests)
      if (r->handle == handle) return true;
    return false;
  }
};

HttpClient::HttpClient() : state_(new State) {}
HttpClient::~HttpClient() {
  Shutdown();
  delete state_;
}

HttpClient& HttpClient::Instance() {
  static HttpClient client;
  return client;
}

bool HttpClient::Start() {
  State& s = *state_;
  if (s.multi) return true;
  // The flag outlasts Shutdown, so a later Start only makes a new multi handle.
  if (!s.globalInit) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    s.globalInit = true;
  }
  s.multi = curl_multi_init();
  return s.multi != nullptr;
}

void HttpClient::Shutdown() {
  State& s = *state_;
  if (!s.multi) return;
  // Each request still under way completes as failed (its owner frees what
  // it gave), then the client stops.
  std::vector<std::unique_ptr<HttpRequest>> ended;
  ended.swap(s.requests);
  for (auto& r : ended) {
    curl_multi_remove_handle(s.multi, r->easy);
    curl_easy_cleanup(r->easy);
  }
  curl_multi_cleanup(s.multi);
  // Cleared before the completions run, so one that calls Get at this point is given -1 instead of
  // joining a client that is stopping.
  s.multi = nullptr;
  for (auto& r : ended)
    if (r->done) r->done(-1, std::string(), r->user);
}

bool HttpClient::IsActive() const { return state_->multi != nullptr; }
int32_t HttpClient::PendingRequests() const { return int32_t(state_->requests.size()); }

int32_t HttpClient::Get(const std::string& url, bool blocking, Completion done, void* user) {
  State& s = *state_;
  // On any return of -1 the completion is not called, so the caller must release whatever user
  // points to.
  if (!s.multi || !IsHttpUrl(url) || int32_t(s.requests.size()) >= kMaxRequests) return -1;
  auto r = std::make_unique<HttpRequest>();
  r->easy = curl_easy_init();
  if (!r->easy) return -1;
  r->done = done;
  r->user = user;
  r->handle = s.nextHandle;
  // Wraps to 0 before the signed value can overflow, which keeps -1 free to mean failure.
  s.nextHandle = s.nextHandle == INT32_MAX ? 0 : s.nextHandle + 1;
  CURL* e = r->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());  // copied by libcurl
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed; its 3xx status makes the request complete with -1.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kTimeoutMs);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CollectHttpBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
  // Lets Drain get from a finished easy handle back to its request.
  curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
  if (curl_multi_add_handle(s.multi, e) != CURLM_OK) {
    curl_easy_cleanup(e);
    return -1;
  }
  const int32_t handle = r->handle;
  s.requests.push_back(std::move(r));
  if (blocking) {
    // Every request ends by its time-out at the latest.
    while (s.multi && s.Pending(handle)) {
      int running = 0;
      curl_multi_perform(s.multi, &running);
      s.Drain();
      // Both conditions are tested again because a completion run by Drain may have called
      // Shutdown. Other pending requests advance in this loop too, so their completions can run
      // before a blocking Get returns.
      if (s.multi && s.Pending(handle)) curl_multi_poll(s.multi, nullptr, 0, 50, nullptr);
    }
  }
  return handle;
}

void HttpClient::Process() {
  State& s = *state_;
  if (!s.multi) return;
  int running = 0;
  curl_multi_perform(s.multi, &running);
  s.Drain();
}

}  // namespace platform

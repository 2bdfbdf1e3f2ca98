/*
 * Plays one buddy over two loopback TCP connections: one to the presence service, one to another
 * client's listening port. Login comes first, since the session key and profile id it stores go
 * into the later requests and the peer authentication. On the service side, ServerMessage waits
 * until a whole message or the deadline arrives. On the peer side, Send and the methods built on
 * it only append to out_. Poll moves those bytes to the socket and gathers input in in_, from
 * which TakeAuthReply and TakeFrame cut. Both cut from the front of in_, so the authentication
 * answer has to be taken before the first frame.
 */
#include "tools/services/PresenceBuddyClient.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Md5.h"
#include "platform/TcpSocket.h"

namespace services {

namespace {

std::string BuddyHex(const std::string& text) {
  char out[33];
  platform::Md5Hex(text.data(), text.size(), out);
  return out;
}

// Cuts the text between "\key\" and the next backslash, or the end of the message: "sesskey" in
// "\lc\2\sesskey\5" gives "5". An absent key gives an empty string, which atoi and strtoul in the
// callers turn into 0.
std::string BuddyValue(const std::string& m, const std::string& key) {
  const std::string k = "\\" + key + "\\";
  const size_t at = m.find(k);
  if (at == std::string::npos) return std::string();
  const size_t start = at + k.size();
  const size_t end = m.find('\\', start);
  return m.substr(start, (end == std::string::npos ? m.size() : end) - start);
}

}  // namespace

PresenceBuddyClient::PresenceBuddyClient() = default;

PresenceBuddyClient::~PresenceBuddyClient() {
  ClosePeer();
  if (server_ >= 0) platform::TcpClose(server_);
}

// Returns one message without its "\final\" and keeps whatever followed it in serverIn_ for the
// next call.
bool PresenceBuddyClient::ServerMessage(std::string& out, uint32_t timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The buffer is searched before the clock is checked, so a message that already arrived is
    // returned even with a timeout of 0.
    const size_t at = serverIn_.find("\\final\\");
    if (at != std::string::npos) {
      out = serverIn_.substr(0, at);
      serverIn_.erase(0, at + 7);
      return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    char buffer[4096];
    int32_t error = 0;
    const int32_t n = platform::TcpReceive(server_, buffer, sizeof buffer, error);
    // Would-block is the one error that means "nothing yet"; an orderly close (0) or another error
    // ends the wait at once.
    if (n == 0 || (n < 0 && error != platform::kSocketWouldBlock)) return false;
    if (n > 0)
      serverIn_.append(buffer, size_t(n));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool PresenceBuddyClient::Login(uint16_t servicePort, const std::string& nick, const std::string& email,
                                const std::string& password, uint32_t timeoutMs) {
  int32_t error = 0;
  server_ = platform::TcpOpen(error);
  if (server_ < 0 || !platform::TcpConnect(server_, platform::kIPv4Loopback, servicePort, timeoutMs, error) ||
      !platform::SocketSetBlocking(server_, false))
    return false;
  std::string m;
  // rfind with position 0 tests the start of the message only, so a greeting of another kind fails
  // the login.
  if (!ServerMessage(m, timeoutMs) || m.rfind("\\lc\\1", 0) != 0) return false;
  const std::string serverChallenge = BuddyValue(m, "challenge");
  const std::string clientChallenge(32, 'B');
  const std::string hash = BuddyHex(password);
  const std::string user = nick + "@" + email;
  // The order of the parts must match what the service hashes: password hash, 48 spaces, user, the
  // client's challenge, the server's challenge, password hash again. Swapping the two challenges
  // would give the service's proof instead.
  const std::string response =
      BuddyHex(hash + std::string(48, ' ') + user + clientChallenge + serverChallenge + hash);
  const std::string login = "\\login\\\\challenge\\" + clientChallenge + "\\user\\" + user + "\\response\\" + response +
                            "\\firewall\\1\\port\\0\\productid\\1\\id\\1\\final\\";
  if (platform::TcpSend(server_, login.data(), uint32_t(login.size()), error) != int32_t(login.size())) return false;
  if (!ServerMessage(m, timeoutMs) || m.rfind("\\lc\\2", 0) != 0) return false;
  sessionKey_ = std::atoi(BuddyValue(m, "sesskey").c_str());
  profileId_ = std::atoi(BuddyValue(m, "profileid").c_str());
  // A reply without "\profileid\" leaves 0 here, so it counts as a failed login.
  return profileId_ > 0;
}

std::string PresenceBuddyClient::RequestSignature(int32_t profileId, uint32_t timeoutMs) {
  const std::string request = "\\getprofile\\\\sesskey\\" + std::to_string(sessionKey_) + "\\profileid\\" +
                              std::to_string(profileId) + "\\id\\7\\final\\";
  int32_t error = 0;
  if (server_ < 0 || platform::TcpSend(server_, request.data(), uint32_t(request.size()), error) !=
                         int32_t(request.size()))
    return std::string();
  std::string m;
  // Messages with another id, such as a relayed buddy message, are read and dropped while waiting,
  // and timeoutMs starts afresh for each. An error answer carrying id 7 ends the wait with an
  // empty signature.
  while (ServerMessage(m, timeoutMs))
    if (BuddyValue(m, "id") == "7") return m.rfind("\\pi\\", 0) == 0 ? BuddyValue(m, "sig") : std::string();
  return std::string();
}

bool PresenceBuddyClient::ConnectPeer(uint16_t port) {
  ClosePeer();
  int32_t error = 0;
  peer_ = platform::TcpOpen(error);
  if (peer_ < 0 || !platform::TcpConnect(peer_, platform::kIPv4Loopback, port, 2000, error) ||
      !platform::SocketSetBlocking(peer_, false)) {
    ClosePeer();
    return false;
  }
  // Cleared only once the connection stands, so after a failed attempt Closed() still tells of the
  // connection before it.
  closed_ = false;
  return true;
}

bool PresenceBuddyClient::PeerOpen() const { return peer_ >= 0 && !closed_; }

// Drops unsent and unread bytes along with the socket, so nothing from one peer connection leaks
// into the next. Calling it twice does no harm because peer_ is reset to -1.
void PresenceBuddyClient::ClosePeer() {
  if (peer_ >= 0) platform::TcpClose(peer_);
  peer_ = -1;
  in_.clear();
  out_.clear();
}

void PresenceBuddyClient::Send(const std::string& raw) { out_ += raw; }

void PresenceBuddyClient::SendAuth(const std::string& signature, const std::string& nick) {
  Send("\\auth\\\\pid\\" + std::to_string(profileId_) + "\\nick\\" + nick + "\\sig\\" + signature + "\\final\\");
}

// Data "abc" of type 204 without a key becomes "\m\204\len\3\msg\", a newline, "abc" and a zero
// byte. The length counts the data alone, so the data may itself hold newlines or zero bytes.
void PresenceBuddyClient::SendFrame(int32_t type, const std::string& data, const std::string& key) {
  std::string frame = "\\m\\" + std::to_string(type);
  if (!key.empty()) frame += "\\xfer\\" + key;
  frame += "\\len\\" + std::to_string(data.size()) + "\\msg\\\n" + data;
  // Appended as a character, because the literal "\0" would count as an empty string and add
  // nothing.
  frame += '\0';
  Send(frame);
}

bool PresenceBuddyClient::Poll() {
  if (peer_ < 0 || closed_) return false;
  int32_t error = 0;
  while (!out_.empty()) {
    const int32_t n = platform::TcpSend(peer_, out_.data(), uint32_t(out_.size() < 65536 ? out_.size() : 65536), error);
    if (n <= 0) {
      // Would-block leaves the rest in out_ for the next Poll. After a real failure the read below
      // still runs, so bytes the other side sent before closing can reach in_.
      if (n < 0 && error != platform::kSocketWouldBlock) closed_ = true;
      break;
    }
    out_.erase(0, size_t(n));
  }
  char buffer[16384];
  for (;;) {
    const int32_t n = platform::TcpReceive(peer_, buffer, sizeof buffer, error);
    if (n > 0) {
      in_.append(buffer, size_t(n));
      continue;
    }
    if (n == 0 || error != platform::kSocketWouldBlock) closed_ = true;
    break;
  }
  return !closed_;
}

bool PresenceBuddyClient::TakeAuthReply(std::string& out) {
  const size_t at = in_.find("\\final\\");
  if (at == std::string::npos) return false;
  out = in_.substr(0, at);
  in_.erase(0, at + 7);
  return true;
}

bool PresenceBuddyClient::TakeFrame(Frame& out) {
  const size_t newline = in_.find('\n');
  if (newline == std::string::npos) return false;
  const std::string header = in_.substr(0, newline);
  // For "\m\204\len\3\msg\" the newline is at index 17, so the frame is complete at 17 + 1 + 3 + 1
  // = 22 bytes, the last being the closing zero byte. Until then in_ is left untouched.
  const size_t length = size_t(std::strtoul(BuddyValue(header, "len").c_str(), nullptr, 10));
  if (in_.size() < newline + 1 + length + 1) return false;
  out.type = std::atoi(BuddyValue(header, "m").c_str());
  out.key = BuddyValue(header, "xfer");
  out.data = in_.substr(newline + 1, length);
  in_.erase(0, newline + 1 + length + 1);
  return true;
}

// Announces names and sizes only; the contents follow through SendFile, whose index is the file's
// position in this list.
void PresenceBuddyClient::Offer(const std::string& key, const std::vector<std::pair<std::string, std::string>>& files,
                                const std::string& message) {
  std::string data = "\\version\\1\\num\\" + std::to_string(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string n = std::to_string(i);
    data += "\\name" + n + "\\" + files[i].first + "\\size" + n + "\\" + std::to_string(files[i].second.size()) +
            "\\mtime" + n + "\\1700000000";
  }
  data += "\\msg\\" + message;
  SendFrame(200, data, key);
}

void PresenceBuddyClient::SendFile(const std::string& key, int32_t index, const std::string& content, size_t chunk,
                                   const std::string& md5Override) {
  const std::string n = std::to_string(index);
  SendFrame(202, "\\file\\" + n + "\\size\\" + std::to_string(content.size()) + "\\mtime\\1700000000", key);
  // chunk must be above 0, or the loop would not advance. 150000 bytes at 65536 go out as 65536,
  // 65536 and 18928; empty content sends no data frame, just the begin and the end.
  for (size_t at = 0; at < content.size(); at += chunk) SendFrame(204, content.substr(at, chunk), key);
  SendFrame(203, "\\file\\" + n + "\\md5\\" + (md5Override.empty() ? BuddyHex(content) : md5Override), key);
}

}  // namespace services

/*
 * Wraps the platform's UDP calls, which work with a plain IPv4 number and a port, so that callers
 * can pass Z_NetAddress records instead. On the way out GetIPv4 takes the record apart; on the way
 * in SetIPv4 builds one, stamped with the type the caller gives. Failures come back as false or -1
 * plus an error number, which a sorted table can turn into a name. Start-up is an atomic flag that
 * GetLocalAddressString checks before it answers.
 */
#include "net/WinsockHelpers.h"

#include <atomic>

#include "net/Z_NetAddress.h"

namespace {
std::atomic<bool> gStarted{false};
std::atomic<uint32_t> gStartups{0};

// The names are string literals, so a pointer handed out by WinsockErrorName stays valid for the
// whole run and must not be freed.
struct ErrorName {
  int32_t code;
  const char16_t* name;
};

// Sorted by code.
constexpr ErrorName kErrorNames[] = {
    {10004, u"WSAEINTR"},
    {10009, u"WSAEBADF"},
    {10013, u"WSAEACCES"},
    {10014, u"WSAEFAULT"},
    {10022, u"WSAEINVAL"},
    {10024, u"WSAEMFILE"},
    {10035, u"WSAEWOULDBLOCK"},
    {10036, u"WSAEINPROGRESS"},
    {10037, u"WSAEALREADY"},
    {10038, u"WSAENOTSOCK"},
    {10039, u"WSAEDESTADDRREQ"},
    {10040, u"WSAEMSGSIZE"},
    {10041, u"WSAEPROTOTYPE"},
    {10042, u"WSAENOPROTOOPT"},
    {10043, u"WSAEPROTONOSUPPORT"},
    {10044, u"WSAESOCKTNOSUPPORT"},
    {10045, u"WSAEOPNOTSUPP"},
    {10046, u"WSAEPFNOSUPPORT"},
    {10047, u"WSAEAFNOSUPPORT"},
    {10048, u"WSAEADDRINUSE"},
    {10049, u"WSAEADDRNOTAVAIL"},
    {10050, u"WSAENETDOWN"},
    {10051, u"WSAENETUNREACH"},
    {10052, u"WSAENETRESET"},
    {10053, u"WSAECONNABORTED"},
    {10054, u"WSAECONNRESET"},
    {10055, u"WSAENOBUFS"},
    {10056, u"WSAEISCONN"},
    {10057, u"WSAENOTCONN"},
    {10058, u"WSAESHUTDOWN"},
    {10059, u"WSAETOOMANYREFS"},
    {10060, u"WSAETIMEDOUT"},
    {10061, u"WSAECONNREFUSED"},
    {10062, u"WSAELOOP"},
    {10063, u"WSAENAMETOOLONG"},
    {10064, u"WSAEHOSTDOWN"},
    {10065, u"WSAEHOSTUNREACH"},
    {10066, u"WSAENOTEMPTY"},
    {10067, u"WSAEPROCLIM"},
    {10068, u"WSAEUSERS"},
    {10069, u"WSAEDQUOT"},
    {10070, u"WSAESTALE"},
    {10071, u"WSAEREMOTE"},
    {10091, u"WSASYSNOTREADY"},
    {10092, u"WSAVERNOTSUPPORTED"},
    {10093, u"WSANOTINITIALISED"},
    {10101, u"WSAEDISCON"},
    {10102, u"WSAENOMORE"},
    {10103, u"WSAECANCELLED"},
    {10104, u"WSAEINVALIDPROCTABLE"},
    {10105, u"WSAEINVALIDPROVIDER"},
    {10106, u"WSAEPROVIDERFAILEDINIT"},
    {10107, u"WSASYSCALLFAILURE"},
    {10108, u"WSASERVICE_NOT_FOUND"},
    {10109, u"WSATYPE_NOT_FOUND"},
    {10110, u"WSA_E_NO_MORE"},
    {10111, u"WSA_E_CANCELLED"},
    {10112, u"WSAEREFUSED"},
    {11001, u"WSAHOST_NOT_FOUND"},
    {11002, u"WSATRY_AGAIN"},
    {11003, u"WSANO_RECOVERY"},
    {11004, u"WSANO_DATA"},
    {11005, u"WSA_QOS_RECEIVERS"},
    {11006, u"WSA_QOS_SENDERS"},
    {11007, u"WSA_QOS_NO_SENDERS"},
    {11008, u"WSA_QOS_NO_RECEIVERS"},
    {11009, u"WSA_QOS_REQUEST_CONFIRMED"},
    {11010, u"WSA_QOS_ADMISSION_FAILURE"},
    {11011, u"WSA_QOS_POLICY_FAILURE"},
    {11012, u"WSA_QOS_BAD_STYLE"},
    {11013, u"WSA_QOS_BAD_OBJECT"},
    {11014, u"WSA_QOS_TRAFFIC_CTRL_ERROR"},
    {11015, u"WSA_QOS_GENERIC_ERROR"},
};
}  // namespace

bool WinsockHelpers::WinsockStartup() {
  bool expected = false;
  // The exchange lets a single caller turn the flag from false to true, even when several threads
  // arrive together, so the count rises once. Later callers find the flag set and still get true.
  if (gStarted.compare_exchange_strong(expected, true)) gStartups.fetch_add(1);
  return true;
}

bool WinsockHelpers::IsStarted() { return gStarted.load(); }
uint32_t WinsockHelpers::StartupCount() { return gStartups.load(); }

// The type goes into the record unchecked, so the caller passes the one its socket was created
// with. On failure out is left as it was.
bool WinsockHelpers::SocketGetName(platform::SocketHandle socket, int32_t type, Z_NetAddress& out, int32_t& error) {
  uint16_t port = 0;
  if (!platform::UdpLocalPort(socket, port, error)) return false;
  Z_NetAddress::SetIPv4(out, type, platform::kIPv4Any, port);
  return true;
}

int32_t WinsockHelpers::SocketSendTo(platform::SocketHandle socket, const void* data, uint32_t length,
                                     const Z_NetAddress& to, int32_t& error) {
  uint32_t ip = 0;
  uint16_t port = 0;
  // Fails for a record that is not of a UDP type or whose family bytes are not IPv4; nothing has
  // been sent then.
  if (!Z_NetAddress::GetIPv4(to, ip, port)) {
    error = 10047;  // no IPv4 address: the family is not supported here
    return -1;
  }
  return platform::UdpSendTo(socket, data, length, ip, port, error);
}

int32_t WinsockHelpers::SocketReceiveFrom(platform::SocketHandle socket, int32_t type, void* buffer, uint32_t size,
                                          Z_NetAddress& from, int32_t& error) {
  uint32_t ip = 0;
  uint16_t port = 0;
  const int32_t n = platform::UdpReceiveFrom(socket, buffer, size, ip, port, error);
  // Zero is a valid count, an empty datagram, and still has a sender. On an error from keeps its
  // old content.
  if (n >= 0) Z_NetAddress::SetIPv4(from, type, ip, port);
  return n;
}

// Binary search over the half-open range [lo, hi), so the table must stay sorted when a row is
// added. For 10054 the 73 rows are probed at 36 (10065), 18 (10047), 27 (10056), 23 (10052) and
// 25, the match. An unknown code ends with lo equal to hi and gets the fallback text, never null.
const char16_t* WinsockHelpers::WinsockErrorName(int32_t code) {
  size_t lo = 0, hi = sizeof kErrorNames / sizeof kErrorNames[0];
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kErrorNames[mid].code == code) return kErrorNames[mid].name;
    if (kErrorNames[mid].code < code) lo = mid + 1; else hi = mid;
  }
  return u"Unknown Winsock Error.";
}

#pragma once
#include <cstdint>

// The online clients' few calls on the system, in one place: socket start-up
// and options, the zero-wait readiness test, the local host, the private
// address test, a small random generator, text duplication and this
// installation's unique id. Not for two threads at once: the generator and the
// id buffer are process-wide; they run in the thread that drives the clients.
//
// IPv4 addresses here are in network order (as every online client keeps
// them); ports in host order.
class OnlineUtilities {
 public:
  // Starts the socket layer (nothing to start here); 0 on success. Each
  // start-up is paired with a SocketCleanup.
  static int32_t SocketStartup();
  static void SocketCleanup();
  static int32_t SocketStartups();

  // A heap copy freed with std::free; none for no text or no memory.
  static char* DuplicateText(const char* text);

  static bool SetSocketBlocking(int32_t socket, bool blocking);
  static bool SetReceiveBufferSize(int32_t socket, int32_t bytes);
  static bool SetSendBufferSize(int32_t socket, int32_t bytes);
  static int32_t GetReceiveBufferSize(int32_t socket);  // -1 on error
  static int32_t GetSendBufferSize(int32_t socket);     // -1 on error
  static bool CanReceive(int32_t socket);

  struct HostEntry {
    static constexpr uint32_t kMaxAddresses = 16;
    char name[256] = {};
    uint32_t count = 0;
    uint32_t addresses[kMaxAddresses] = {};  // network order
  };
  // This machine's name and its addresses for others (see
  // platform::LocalHostAddresses); false when it has neither.
  static bool GetLocalHost(HostEntry& out);
  // 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
  static bool IsPrivateAddress(uint32_t networkOrderAddress);

  // The Park-Miller minimal standard generator: a local one, never a
  // simulation generator. Random answers 1..2147483646.
  static uint32_t Random();
  // Sets the state to the seed's low 31 bits and answers them; bits that
  // leave no valid state (0, 2^31 - 1) set 1.
  static uint32_t SeedRandom(uint32_t seed);
  // lower + Random() mod (upper - lower); lower when upper <= lower.
  static int32_t RandomRange(int32_t upper, int32_t lower);

  // The stored id's form: four groups of four alphabet characters joined by
  // dashes (19 characters).
  static constexpr uint32_t kStoredIdLength = 19;
  static constexpr uint32_t kIdLength = 16;
  static const char kIdAlphabet[63];
  // Writes a fresh 19-character id and its terminator into out (20 bytes).
  static void MakeUniqueId(char* out);
  // True for a 19-character text of that form.
  static bool IsValidStoredId(const char* text, uint32_t length);
  // This installation's id as 16 characters (the stored id without its
  // dashes), kept in a process-wide buffer that the next call rebuilds. A
  // missing or malformed stored id is replaced by a fresh one; when the store
  // cannot be written every call answers a fresh id.
  static const char* GetUniqueId();

  // Registry place of the stored id (shared with every program of the service).
  static constexpr const char* kIdKey = "Software\\OnlineService\\Registration";
  static constexpr const char* kIdValue = "Crypt";

  // Byte order of IPv4 addresses between the online clients (network order)
  // and the platform layer (host order).
  static uint32_t ToNetworkOrder(uint32_t hostOrder);
  static uint32_t ToHostOrder(uint32_t networkOrder);
};

// Where the online clients fetch the unique id; GetUniqueId unless replaced.
using UniqueIdGetter = const char* (*)();
extern UniqueIdGetter uniqueIdGetter;

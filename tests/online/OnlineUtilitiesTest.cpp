/*
 * Checks the static helpers of OnlineUtilities against fixed numbers, a real loopback socket and a
 * store on disk. The random generator keeps its state between calls, so a check seeds it before
 * reading values. Addresses are written octet by octet and turned to network order, the form the
 * helpers take and return. The id tests share a fixture that moves XDG_CONFIG_HOME to a temporary
 * folder; they write raw values through the registry store, ask for the id, then compare the
 * answer with what the store holds afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "online/OnlineUtilities.h"
#include "platform/RegistryStore.h"
#include "platform/TcpSocket.h"

namespace {

namespace fs = std::filesystem;
using U = OnlineUtilities;

// Packs the octets in host order first, so Net(10, 0, 0, 2) is 0x0A000002 before the conversion.
// The casts matter: a uint8_t promotes to int, and shifting 192 left by 24 would not fit one.
uint32_t Net(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return U::ToNetworkOrder(uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d);
}

TEST(OnlineUtilitiesTest, TheGeneratorIsTheMinimalStandardOne) {
  // The answer is the masked seed, not the starting state: 0 comes back as 0, yet the next value
  // is the one seed 1 gives.
  EXPECT_EQ(U::SeedRandom(0), 0u);
  EXPECT_EQ(U::Random(), 16807u);
  EXPECT_EQ(U::SeedRandom(1), 1u);
  EXPECT_EQ(U::Random(), 16807u);
  U::SeedRandom(1);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = U::Random();
  // The well-known check value for multiplier 16807 modulo 2^31 - 1: the 10000th number from seed
  // 1. A wrong reduction of large products shows up here, not in the first values.
  EXPECT_EQ(v, 1043618065u);
  // The seed's low 31 bits; bits that would hold the generator at 0 start it at 1.
  EXPECT_EQ(U::SeedRandom(0x80000005u), 5u);
  EXPECT_EQ(U::Random(), 5u * 16807u);
  // 0x7FFFFFFF is the modulus itself, so its product would reduce to 0 and stay there.
  U::SeedRandom(0x7FFFFFFFu);
  EXPECT_EQ(U::Random(), 16807u);

  U::SeedRandom(12345);
  for (int i = 0; i < 5000; ++i) {
    // The upper bound comes first and is excluded: 62, 0 gives 0 to 61.
    const int32_t r = U::RandomRange(62, 0);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 61);
  }
  // An empty or reversed range answers its lower bound (it divided by zero).
  EXPECT_EQ(U::RandomRange(5, 5), 5);
  EXPECT_EQ(U::RandomRange(3, 9), 9);
  EXPECT_EQ(U::RandomRange(INT32_MAX, INT32_MIN) >= INT32_MIN, true);
}

TEST(OnlineUtilitiesTest, PrivateAddresses) {
  struct Case {
    uint32_t ip;
    bool want;
  } cases[] = {
      {Net(172, 16, 0, 1), true},     {Net(172, 31, 255, 255), true}, {Net(172, 32, 0, 1), false},
      {Net(192, 169, 0, 1), false},   {Net(11, 0, 0, 1), false},      {Net(10, 1, 2, 3), true},
      {Net(192, 168, 200, 1), true},  {Net(172, 15, 255, 255), false}, {Net(127, 0, 0, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(U::IsPrivateAddress(c.ip), c.want) << U::ToHostOrder(c.ip);
}

TEST(OnlineUtilitiesTest, TextsAndTheLocalHost) {
  char* copy = U::DuplicateText("abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "abc");
  // The copy belongs to the caller and is released with free, so it has to come from malloc or its
  // relatives.
  std::free(copy);
  EXPECT_EQ(U::DuplicateText(nullptr), nullptr);

  const uint32_t list[2] = {0xC0A80105u, 0x0A000002u};  // 192.168.1.5, 10.0.0.2
  // The override takes host order, while the entry read back holds network order.
  platform::SetLocalHostAddressesForTest(list, 2, true);
  U::HostEntry host;
  ASSERT_TRUE(U::GetLocalHost(host));
  ASSERT_EQ(host.count, 2u);
  EXPECT_EQ(host.addresses[0], Net(192, 168, 1, 5));
  EXPECT_EQ(host.addresses[1], Net(10, 0, 0, 2));
  platform::SetLocalHostAddressesForTest(nullptr, 0, false);
  // The machine's own list leaves out the loopback addresses the host name may map to.
  ASSERT_TRUE(U::GetLocalHost(host) || host.count == 0);
  for (uint32_t i = 0; i < host.count; ++i) EXPECT_NE(U::ToHostOrder(host.addresses[i]) >> 24, 127u);
}

TEST(OnlineUtilitiesTest, SocketOptionsAndReadiness) {
  int32_t error = 0;
  const platform::SocketHandle a = platform::UdpOpenAt(platform::kIPv4Loopback, 0, true, error);
  ASSERT_NE(a, platform::kNoSocket);
  EXPECT_TRUE(U::SetReceiveBufferSize(a, 32768));
  EXPECT_TRUE(U::SetSendBufferSize(a, 32768));
  // At least, not equal: a system may grant more than was asked, as Linux does by doubling the
  // size.
  EXPECT_GE(U::GetReceiveBufferSize(a), 32768);
  EXPECT_GE(U::GetSendBufferSize(a), 32768);
  EXPECT_FALSE(U::CanReceive(a));
  uint16_t port = 0;
  ASSERT_TRUE(platform::SocketLocalPort(a, port, error));
  // The socket sends to its own port. Arrival is not immediate, so the loop below polls for up to
  // 200 times 5 ms, one second.
  ASSERT_EQ(platform::UdpSendTo(a, "x", 1, platform::kIPv4Loopback, port, error), 1);
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    ready = U::CanReceive(a);
    if (!ready) usleep(5000);
  }
  EXPECT_TRUE(ready);
  EXPECT_TRUE(U::SetSocketBlocking(a, true));
  EXPECT_TRUE(U::SetSocketBlocking(a, false));
  platform::UdpClose(a);
  EXPECT_FALSE(U::CanReceive(a));
  EXPECT_EQ(U::GetReceiveBufferSize(a), -1);
}

// Points the per-user store at a fresh temporary folder for each test.
class UniqueIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old) old_ = old;
    dir_ = fs::temp_directory_path() / ("vorns-uniqueid-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // An unset variable and an empty one differ, hence the flag beside the saved text.
    if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  static void Store(const std::string& text, uint32_t type = 1) {
    ASSERT_TRUE(platform::RegistryStore::CreateKey(U::kIdKey, ""));
    // The size includes the terminating zero, which Stored relies on when it reads the bytes as a
    // C string.
    ASSERT_TRUE(platform::RegistryStore::SetValue(U::kIdKey, U::kIdValue, type,
                                                  reinterpret_cast<const uint8_t*>(text.c_str()),
                                                  uint32_t(text.size() + 1)));
  }
  static std::string Stored() {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (!platform::RegistryStore::QueryValue(U::kIdKey, U::kIdValue, type, data) || type != 1) return "";
    return std::string(reinterpret_cast<const char*>(data.data()));
  }
  static bool IsIdText(const std::string& id) {
    if (id.size() != 16) return false;
    // The cast is needed because isalnum is undefined for negative char values.
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
  }
  fs::path dir_;
  std::string old_;
  bool hadOld_ = false;
};

TEST_F(UniqueIdTest, AStoredIdIsReturnedWithoutItsDashes) {
  Store("abcd-EFGH-0123-wxYZ");
  EXPECT_STREQ(U::GetUniqueId(), "abcdEFGH0123wxYZ");
  EXPECT_STREQ(uniqueIdGetter(), "abcdEFGH0123wxYZ");
  EXPECT_EQ(Stored(), "abcd-EFGH-0123-wxYZ");
}

// Anything but the stored form is replaced by a fresh id, stored and returned.
TEST_F(UniqueIdTest, AMissingOrMalformedIdIsReplaced) {
  const char* bad[] = {
      nullptr,                 // none stored
      "abcd-EFGH-0123-wxY",    // 18 characters
      "abcd-EFGH-0123-wx&Z",   // a character outside the alphabet
      "abcdE-FGH-0123-wxYZ",   // a misplaced dash
      "abcd-EFGH-0123-wxYZ0",  // 20 characters
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text ? text : "none");
    // Each round starts from an empty store; otherwise the id generated in the round before would
    // be found.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (text) Store(text);
    const std::string id = U::GetUniqueId();
    EXPECT_TRUE(IsIdText(id)) << id;
    const std::string stored = Stored();
    ASSERT_TRUE(U::IsValidStoredId(stored.c_str(), uint32_t(stored.size()))) << stored;
    // The groups start at 0, 5, 10 and 15, which skips the dashes at 4, 9 and 14.
    EXPECT_EQ(stored.substr(0, 4) + stored.substr(5, 4) + stored.substr(10, 4) + stored.substr(15, 4), id);
    EXPECT_EQ(U::GetUniqueId(), id);  // kept from now on
  }
  // A value of another type is no stored id either.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  Store("abcd-EFGH-0123-wxYZ", 3);
  EXPECT_STRNE(U::GetUniqueId(), "abcdEFGH0123wxYZ");
}

TEST_F(UniqueIdTest, AnUnwritableStoreGivesAFreshIdPerCall) {
  // With a plain file as the configuration home, no folder can be made beneath it, so nothing can
  // be stored.
  const fs::path file = dir_ / "not-a-folder";
  std::ofstream(file) << "x";
  setenv("XDG_CONFIG_HOME", file.c_str(), 1);
  std::set<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    const std::string id = U::GetUniqueId();
    EXPECT_TRUE(IsIdText(id)) << id;
    ids.insert(id);
    usleep(2000);
  }
  EXPECT_EQ(ids.size(), 3u);
}

}  // namespace

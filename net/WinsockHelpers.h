#pragma once
#include <cstdint>

#include "platform/UdpSocket.h"

struct Z_NetAddress;

// The socket system's start-up flag, the socket calls the datagram socket makes
// (addresses as engine records) and the names of the engine's socket error numbers.
class WinsockHelpers {
 public:
  // The POSIX socket layer needs no start-up: the first call sets the
  // process-wide flag and every later one only finds it set.
  static bool WinsockStartup();
  static bool IsStarted();
  // How many times start-up ran to its end (once per process).
  static uint32_t StartupCount();

  // The bound address of a UDP socket (0.0.0.0 and its port); false with error set.
  static bool SocketGetName(platform::SocketHandle socket, int32_t type, Z_NetAddress& out, int32_t& error);
  // One datagram to a UDP address; the bytes sent or -1 with error set.
  static int32_t SocketSendTo(platform::SocketHandle socket, const void* data, uint32_t length,
                              const Z_NetAddress& to, int32_t& error);
  // One datagram and its sender; the byte count or -1 with error set
  // (platform::kSocketMessageSize for a datagram larger than size).
  static int32_t SocketReceiveFrom(platform::SocketHandle socket, int32_t type, void* buffer, uint32_t size,
                                   Z_NetAddress& from, int32_t& error);

  // The symbolic name of an engine socket error number, "Unknown Winsock Error." for others.
  static const char16_t* WinsockErrorName(int32_t code);
};

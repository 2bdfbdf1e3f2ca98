/*
 * Settings that are filled in by hand or by the Game preset and then checked as a whole. The
 * fields start with defaults that pass IsValid, so a caller changes just what differs and asks
 * IsValid again before use.
 */
#pragma once
#include <cstdint>

// The transport endpoint's settings and the values it hands each connection.
struct Z_PumperParams {
  // The same number as the connection's kMaxAssembled, so the largest message allowed here is also
  // the largest that can be put together again.
  static constexpr uint32_t kMaxMessageLimit = 65526;
  static constexpr uint32_t kMaxConnectionsLimit = 65535;

  uint32_t maxMessage = 256;
  uint32_t maxConnections = 8;
  uint32_t maxReceives = 4;
  uint32_t ioRecordCount = 192;
  bool acceptConnections = true;
  bool allowSameAddress = true;
  uint32_t requiredPort = 0;
  uint32_t handshakeTimeout = 10000;
  uint32_t handshakeRetry = 2000;
  uint32_t thirdTimeValue = 2000;
  uint32_t messageRecords = 192;
  uint32_t maxOutbound = 144;
  uint32_t window = 144;
  uint32_t initialRtt = 250;
  uint32_t gainDivisor = 8;
  uint32_t maxRto = 700;
  uint32_t minAckDelay = 0;
  int32_t socketValue = -1;
  // 0 no socket (loopback only), 1..4 the datagram socket types.
  uint32_t socketType = 0;
  uint32_t port = 0;
  uint32_t socketOverlappedSlots = 192;
  uint32_t socketSendQueueBlock = 48;
  uint32_t socketReceiveQueueBlock = 144;

  bool IsValid() const {
    // maxReceives must stay strictly below ioRecordCount, so receiving cannot use up the records;
    // the defaults give 4 against 192.
    return maxMessage != 0 && maxMessage <= kMaxMessageLimit && maxConnections != 0 &&
           maxConnections <= kMaxConnectionsLimit && maxReceives != 0 && ioRecordCount != 0 &&
           maxReceives < ioRecordCount && handshakeTimeout != 0 && handshakeRetry != 0 && thirdTimeValue != 0 &&
           messageRecords != 0 && maxOutbound != 0 && window != 0 && socketType < 5;
  }

  // The session's values for a networked game.
  static Z_PumperParams Game(uint32_t maxPlayers, uint32_t socketType, uint32_t port) {
    // Fields not set here keep their defaults. Nothing is checked, so maxPlayers 0 yields values
    // that IsValid refuses.
    Z_PumperParams p;
    p.maxConnections = maxPlayers;
    p.handshakeTimeout = 60000;
    p.handshakeRetry = 12000;
    p.initialRtt = 400;
    p.socketType = socketType;
    p.port = port;
    return p;
  }
};

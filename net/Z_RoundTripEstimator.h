#pragma once
#include <cstdint>

// A connection's round-trip estimate: smoothed time and variation in integer
// milliseconds, giving the retransmission time-out (at most maxRto) and the
// time acknowledgements may wait to travel together.
struct Z_RoundTripEstimator {
  uint32_t gainNumerator = 7;
  uint32_t gainDivisor = 8;
  uint32_t maxRto = 700;
  uint32_t minAckDelay = 0;
  uint32_t srtt = 0;
  uint32_t rttVar = 0;
  uint32_t rto = 0;
  uint32_t ackDelay = 0;

  void Configure(uint32_t divisor, uint32_t maxTimeout, uint32_t minDelay) {
    gainDivisor = divisor == 0 ? 1 : divisor;
    gainNumerator = gainDivisor - 1;
    maxRto = maxTimeout;
    minAckDelay = minDelay;
  }
  void Reset(uint32_t initialRtt) {
    srtt = rto = initialRtt;
    rttVar = 0;
    ackDelay = minAckDelay;
  }
  void AddSample(uint32_t sample) {
    srtt = static_cast<uint32_t>((uint64_t(srtt) * gainNumerator + sample) / gainDivisor);
    const uint32_t d = srtt > sample ? srtt - sample : sample - srtt;
    rttVar = static_cast<uint32_t>((uint64_t(rttVar) * gainNumerator + d) / gainDivisor);
    const uint64_t timeout = uint64_t(srtt) + 4ull * rttVar;
    rto = timeout >= maxRto ? maxRto : uint32_t(timeout);
    const uint64_t delay = 2ull * rttVar;
    ackDelay = delay <= minAckDelay ? minAckDelay : uint32_t(delay);
  }
  // A retransmission doubles the time-out, up to maxRto.
  void BackOff() { rto = uint64_t(rto) * 2 >= maxRto ? maxRto : rto * 2; }
};

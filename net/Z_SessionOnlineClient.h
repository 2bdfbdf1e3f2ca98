#pragma once
#include <cstdint>

class Z_DataGramSocket;
class Z_Pumper;

// What the session needs of the online client to let two players behind
// address-translating routers meet: the online service negotiates a cookie
// for both sides over the game's own socket and reports through one callback.
// The game installs its online client at start-up (Z_Session::SetOnlineClient).
class Z_SessionOnlineClient {
 public:
  // Codes the negotiation callback receives.
  enum Code : uint32_t {
    kCodeStart = 9,       // start the negotiation of the cookie
    kCodeSucceeded = 10,  // the peer is reachable at ip and port
    kCodeFailed = 11,
    kCodeTimedOut = 12,
    kCodeStarted = 13,    // the service began negotiating
  };
  // Answers of Negotiate.
  enum Result : int32_t { kNegotiating = 0, kLater = 1, kFailure = 2 };

  // ip in network order as stored in an address, port in host order.
  using NegotiationCallback = void (*)(uint32_t code, uint32_t cookie, uint32_t ip, uint16_t port, void* user);

  virtual ~Z_SessionOnlineClient() = default;
  virtual bool IsConnected() = 0;
  // Null removes the callback.
  virtual void SetNegotiationCallback(NegotiationCallback callback, void* user) = 0;
  // Tells the service which cookie stands for the host at ip and port.
  virtual void TellCookie(uint32_t cookie, uint32_t ip, uint16_t port) = 0;
  virtual Result Negotiate(uint32_t cookie, Z_DataGramSocket* socket) = 0;
  // Lets running negotiations move on (once per session pump).
  virtual void Think() = 0;
  // The session's transport while it runs (null when it stops): negotiation
  // datagrams arrive on its port and negotiations may send through it.
  virtual void AttachPumper(Z_Pumper*) {}
};

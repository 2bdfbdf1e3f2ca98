#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Md5.h"

struct PresenceConnection;
struct PresencePeer;

// Files a buddy offers over a peer connection, received into owner-only
// temporary files in a private folder and checked by MD5. Nothing here
// accepts, rejects or moves an offer: without a transfer callback every
// offer is refused at once; with one, the files stay under their temporary
// names and each step is reported as a transfer event.

enum PresenceTransferMessageType : int32_t {
  kPresenceTransferOffer = 200,
  kPresenceTransferReply = 201,
  kPresenceTransferFileBegin = 202,
  kPresenceTransferFileEnd = 203,
  kPresenceTransferFileData = 204,
  kPresenceTransferSkip = 205,
  kPresenceTransferRate = 206,
  kPresenceTransferCancel = 207,
  kPresenceTransferKeepAlive = 208,
};

enum PresenceTransferEvent : int32_t {
  kPresenceTransferOffered = 2048,
  kPresenceTransferFinished = 2053,
  kPresenceTransferCancelled = 2054,
  kPresenceTransferLost = 2055,
  kPresenceTransferRejected = 2056,
  kPresenceTransferRateEvent = 2057,
  kPresenceTransferFileBegins = 2058,
  kPresenceTransferProgress = 2059,
  kPresenceTransferFileVerified = 2060,
  kPresenceTransferDirectoryDone = 2061,
  kPresenceTransferFileSkipped = 2062,
  kPresenceTransferFileFailed = 2063,
};

// The number of a 2063 event.
enum PresenceTransferFileError : int32_t {
  kPresenceFileSkippedByOther = 2304,
  kPresenceFileNotWritten = 2305,
  kPresenceFileMd5Mismatch = 2306,
};

enum PresenceTransferState : int32_t {
  kTransferReceiving = 1,
  kTransferDone = 3,
  kTransferCancelled = 4,
  kTransferLost = 5,
};

struct PresenceTransferFile {
  std::string name;  // backslashes turned into "/"; only reported
  bool directory = false;
  int64_t size = 0;
  uint32_t mtime = 0;
  int64_t received = 0;
  platform::Md5Stream md5;
  int32_t file = -1;  // the open temporary file
  std::string path;   // its path ("" when none)
  bool skip = false, failed = false, done = false;
  int32_t error = 0;
};

struct PresenceTransfer {
  int32_t state = kTransferReceiving;
  int32_t number = 0;
  std::string key;  // "%d %u %u" as the offering side sent it, normalised
  int32_t profileId = 0;
  PresencePeer* peer = nullptr;  // none once its connection has closed
  std::vector<PresenceTransferFile> files;
  size_t next = 0;  // the next file expected
  int64_t total = 0, received = 0;
  int32_t rate = 0;
  std::string folder;
};

// Bounds on what an offering side can make this client hold.
constexpr int32_t kPresenceMaxTransferFiles = 1024;
constexpr size_t kPresenceMaxOpenTransfersPerPeer = 8;
constexpr size_t kPresenceMaxTransferName = 259;

// One transfer message (types 200 to 208) from a connected peer; key is the
// header's "\xfer\" value (hasKey false when absent).
void PresenceTransferMessage(PresenceConnection* c, PresencePeer& peer, int32_t type, const std::string& key,
                             bool hasKey, const std::string& data);
// The offered name after backslashes become "/" (only reported, never opened);
// false when it breaks the rules for names.
bool PresenceTransferNameValid(const std::string& offered, std::string& name);
// Transfers whose events are queued and that are over leave the list.
void PresenceProcessTransfers(PresenceConnection* c);
// The peer's connection closed: its receiving transfers are lost.
void PresenceTransfersPeerClosed(PresenceConnection* c, PresencePeer* peer);
// The client disconnects: every receiving transfer is lost.
void PresenceTransfersConnectionLost(PresenceConnection* c);
// Removes the private folder when nothing is left in it.
void PresenceRemoveTransferFolder(PresenceConnection* c);

#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "online/PeerClient.h"
#include "online/QueryEngine.h"
#include "online/ServerList.h"

// The peer's lists of its title, made by SetTitle and gone at ClearTitle:
// the hosted games (listed by the list master, each without keys queried for
// them) and the group rooms. Every change becomes a queued peer callback
// (games: kind 3 with a message code and the percent done; group rooms:
// kind 2). An entry carries its own copy of the record, so that what the
// owner is handed stays valid whatever the list frees meanwhile.
class PeerListing {
 public:
  static constexpr size_t kMaxRequestText = 255;
  static constexpr const char* kGameFilter = "groupid is null";
  static constexpr uint32_t kGameOptions = 4;
  static constexpr uint32_t kGroupOptions = 32;
  static constexpr int32_t kQueryVersion = 1;

  explicit PeerListing(PeerClient& peer) : peer_(peer) {}
  PeerListing(const PeerListing&) = delete;
  PeerListing& operator=(const PeerListing&) = delete;

  // False when the query engine cannot open its socket.
  bool Init();
  void StartGames(const char* filter, PeerListingGamesCallback callback, const int32_t* keys, int32_t keyCount,
                  void* param);
  void StopGames();
  // Starts the group listing for the operation; false when the request fails.
  bool StartGroups(const char* fields, int32_t operationId);
  void StopGroups();
  void Think();
  int32_t SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie);

  // 100 while no listing runs; otherwise the share of listed games that no
  // longer wait for their details (0 for an empty list), within 0..100.
  int32_t Percent() const;
  bool IsListing() const { return listing_; }
  ServerList& Games() { return games_; }
  ServerList& Groups() { return groups_; }
  QueryEngine& Queries() { return queries_; }

  // The request texts (for the tests): the filter and the fields, both kept
  // within kMaxRequestText; the fields stop at the query engine's basic keys.
  static std::string GameFilter(const char* callerFilter);
  static std::string GameFields(const int32_t* keys, int32_t keyCount, uint8_t* basicKeys, uint32_t& basicKeyCount);
  static std::string GroupFields(const char* callerFields);

 private:
  static void OnGameEvent(ServerList* list, int32_t code, ServerRecord* server, void* user);
  static void OnQueryEvent(QueryEngine* engine, int32_t code, ServerRecord* server, void* user);
  static void OnGroupEvent(ServerList* list, int32_t code, ServerRecord* server, void* user);
  uint64_t GameId(const ServerRecord* server, bool fresh);
  void QueueGame(int32_t success, const ServerRecord* server, int32_t message, uint64_t game);
  void QueueGroup(int32_t success, const ServerRecord* server, bool endOfList);

  PeerClient& peer_;
  ServerList games_;
  QueryEngine queries_;
  ServerList groups_;
  bool listing_ = false;
  PeerListingGamesCallback gameCallback_ = nullptr;
  void* gameParam_ = nullptr;
  int32_t groupOperation_ = -1;
  // The listed games by record, numbered for the queued entries about them.
  std::unordered_map<const ServerRecord*, uint64_t> gameIds_;
  uint64_t nextGameId_ = 1;
};

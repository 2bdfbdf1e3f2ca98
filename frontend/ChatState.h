#pragma once
#include <cstdint>
#include <string>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"

// The battle's chat settings, shared by the chat entry window, the chat
// recipients panel, the lobby's senders and the profile: where a line
// without a prefix goes, which player slots receive the local player's
// chat, whose chat is shown (the interface's mute set, inverted) and
// whether the chat sounds play (the interface's chat sound flag). The game
// installs what the front end cannot reach itself: the setup's slots, the
// local slot, the lobby's senders and the frame's tick flag.
class ChatState {
 public:
  static constexpr int32_t kSlots = 10;
  static constexpr uint32_t kObserverTeam = 10;
  static constexpr int32_t kModeAllies = 0, kModeAll = 1;

  // One player slot as the panel and the prefix rules see it.
  struct Slot {
    bool used = false;     // the setup holds a player there
    bool active = false;   // the player takes part in the battle
    bool human = false;    // a person (a computer player is never listened to)
    bool ally = false;     // allied with the local player
    uint32_t team = 0;     // 10 observers
    Z_String name;
    Z_Color colour{0xFFFFFFFFu};
  };

  struct Services {
    bool (*slot)(int32_t index, Slot& out) = nullptr;
    int32_t (*localSlot)() = nullptr;
    bool (*sendTeam)(const std::u16string& text) = nullptr;
    bool (*sendAll)(const std::u16string& text) = nullptr;
    bool (*sendPrivate)(const std::u16string& name, const std::u16string& text) = nullptr;
    // Clears the flag that marks the execution of ticks and turn commands.
    void (*clearTicking)() = nullptr;
    // Milliseconds for the panel's slide; the platform clock when unset.
    uint32_t (*now)() = nullptr;
  };
  static Services services;

  // 0 allies, 1 all.
  static int32_t chatMode;
  // Slot i receives the local player's team and all chat.
  static uint8_t recipient[kSlots];

  // The plain setters the profile's settings use: the default chat target
  // (0 the team, 1 and 2 everybody) and the narrator-reminder option.
  static void SetChatTarget(int32_t target);
  static void SetChatSound(bool on);
  static bool ChatSound();

  // Slots outside 0..9 read false and are never written.
  static bool Recipient(int32_t slot);
  static void SetRecipient(int32_t slot, bool on);
  static bool Listening(int32_t slot);
  static void SetListening(int32_t slot, bool on);
  // Every slot receives and is listened to, chat to the team (a new battle).
  static void Reset();

  // Through the services; a missing service answers false / -1 / nothing.
  static bool GetSlot(int32_t index, Slot& out);
  static int32_t LocalSlot();
  static bool LocalIsObserver();
  static uint32_t Now();

  // The prefix rules of a typed line: "/TEAM " and "/T " to the team,
  // "/SAY " to all (an observer's to the team), "/MSG name text" privately;
  // anything else by chatMode. Prefixes ignore case. An empty line, and a
  // private line without a name or without a message, send nothing; any
  // other line clears the tick flag first.
  static void SendChatLine(const std::u16string& text);
};

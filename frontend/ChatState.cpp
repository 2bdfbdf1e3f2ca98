/*
 * Holds the chat settings and decides where a typed line goes. Recipients and the chat mode are
 * kept here, while mutes and the sound flag live in InGameInterface. Slots, senders and the clock
 * come through function pointers in services, which are tested before use, so the class also works
 * with none installed. SendChatLine matches prefixes first and falls back on chatMode.
 */
#include "frontend/ChatState.h"

#include "hud/InGameInterface.h"
#include "platform/Clock.h"

ChatState::Services ChatState::services;
int32_t ChatState::chatMode = ChatState::kModeAllies;
// One entry per slot is spelled out; if kSlots grew, the added slots would start at 0, not
// receiving.
uint8_t ChatState::recipient[ChatState::kSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

namespace {

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < ChatState::kSlots; }

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// Whether the text begins with the prefix (written in capitals), ignoring case.
bool StartsWith(const std::u16string& text, const char16_t* prefix) {
  size_t i = 0;
  // Running out of text before the prefix ends is a mismatch. Only a to z are folded.
  for (; prefix[i]; ++i)
    if (i >= text.size() || Upper(text[i]) != prefix[i]) return false;
  return true;
}

// Text left empty once its prefix is cut off, as with a bare "/TEAM ", stops here before the tick
// flag is touched.
void Send(bool (*sender)(const std::u16string&), const std::u16string& text) {
  if (text.empty()) return;
  if (ChatState::services.clearTicking) ChatState::services.clearTicking();
  if (sender) sender(text);
}

}  // namespace

void ChatState::SetChatTarget(int32_t target) { chatMode = target == 0 ? kModeAllies : kModeAll; }
void ChatState::SetChatSound(bool on) { InGameInterface::chatSound = on ? 1 : 0; }
bool ChatState::ChatSound() { return InGameInterface::chatSound != 0; }

bool ChatState::Recipient(int32_t slot) { return ValidSlot(slot) && recipient[slot] != 0; }
void ChatState::SetRecipient(int32_t slot, bool on) {
  if (ValidSlot(slot)) recipient[slot] = on ? 1 : 0;
}
bool ChatState::Listening(int32_t slot) { return ValidSlot(slot) && !InGameInterface::IsMuted(slot); }
// The interface stores mutes, so the value is inverted.
void ChatState::SetListening(int32_t slot, bool on) {
  if (ValidSlot(slot)) InGameInterface::SetMuted(slot, !on);
}

void ChatState::Reset() {
  for (int32_t i = 0; i < kSlots; ++i) {
    recipient[i] = 1;
    InGameInterface::SetMuted(i, false);
  }
}

bool ChatState::GetSlot(int32_t index, Slot& out) {
  // Reset first, so a caller that ignores a false result still reads a default slot.
  out = Slot{};
  return ValidSlot(index) && services.slot && services.slot(index, out);
}

int32_t ChatState::LocalSlot() { return services.localSlot ? services.localSlot() : -1; }

// With no local slot, LocalSlot gives -1, GetSlot fails and the answer is false.
bool ChatState::LocalIsObserver() {
  Slot local;
  return GetSlot(LocalSlot(), local) && local.team == kObserverTeam;
}

uint32_t ChatState::Now() { return services.now ? services.now() : platform::TickCountMs(); }

void ChatState::SendChatLine(const std::u16string& text) {
  if (text.empty()) return;
  // The prefix includes its space, so "/TEAM" alone isn't a command and goes out as ordinary text.
  if (StartsWith(text, u"/TEAM ")) return Send(services.sendTeam, text.substr(6));
  if (StartsWith(text, u"/T ")) return Send(services.sendTeam, text.substr(3));
  const bool observer = LocalIsObserver();
  if (StartsWith(text, u"/SAY ")) return Send(observer ? services.sendTeam : services.sendAll, text.substr(5));
  if (StartsWith(text, u"/MSG ") && !observer) {
    // An empty name would match every player and an empty message says
    // nothing: either sends nothing.
    const std::u16string rest = text.substr(5);
    const size_t space = rest.find(u' ');
    // "/MSG bob hi" leaves "bob hi" with the space at 3, giving "bob" and "hi". "bob " fails
    // because 3 + 1 reaches its length of 4.
    if (space == 0 || space == std::u16string::npos || space + 1 >= rest.size()) return;
    if (services.clearTicking) services.clearTicking();
    if (services.sendPrivate) services.sendPrivate(rest.substr(0, space), rest.substr(space + 1));
    return;
  }
  Send(chatMode == kModeAll ? services.sendAll : services.sendTeam, text);
}

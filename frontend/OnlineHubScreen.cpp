/*
 * Keeps the private conversations of the online hub and switches between the lobby and the chat
 * window. A conversation's index is also its tab's position, while its log number stays with it
 * when the list shifts. Messages are stored in the conversation's own log, and the chat window's
 * display holds a copy of the selected one, so lines for that conversation are written to both.
 * OnShow starts with an empty list and puts both screens on the stack, which the view switches
 * rely on.
 */
#include "frontend/OnlineHubScreen.h"

#include "foundation/Z_Color.h"
#include "frontend/ChatLog.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/PrivateChatScreen.h"
#include "frontend/ScreenManager.h"
#include "online/OnlineClient.h"
#include "ui/UIEditBox.h"
#include "ui/UILabel.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;
const Z_Color kGrey(0.7f, 0.7f, 0.7f, 1.0f);
const Z_Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// showLobby decides which screen plays the lobby's part. The callers check for null, since that
// screen may not be on the stack.
UIScreen* Lobby() { return ScreenManager::PeekScreen(OnlineHubScreen::showLobby ? OnlineHubScreen::kLobbyKind : OnlineHubScreen::kNetworkGameKind); }

}  // namespace

int32_t OnlineHubScreen::showLobby = 0;

OnlineHubScreen* OnlineHubScreen::Instance() {
  return dynamic_cast<OnlineHubScreen*>(ScreenManager::PeekScreen(F::kOnlineHub));
}

bool OnlineHubScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  for (int32_t i = 0; i < 12; ++i) tabs_[i] = GetControlById(kTabs[i]);
  return_ = GetControlById(kReturnButton);
  return true;
}

void OnlineHubScreen::Release() {
  UIScreen::Release();
  for (UIWidget*& t : tabs_) t = nullptr;
  return_ = nullptr;
  // The entries themselves keep their old contents; lookups are bounded by count_, so a zero count
  // is enough to retire them.
  count_ = 0;
  selected_ = -1;
}

const Z_String& OnlineHubScreen::Partner(int32_t index) const {
  // Static, so the reference returned for an index outside the list stays valid after the call.
  static const Z_String kNone;
  return index >= 0 && index < count_ ? conversations_[index].nick : kNone;
}

int32_t OnlineHubScreen::LogIndexOf(int32_t index) const {
  return index >= 0 && index < count_ ? conversations_[index].log : -1;
}

UITextList* OnlineHubScreen::LogOf(int32_t index) {
  PrivateChatScreen* chat = PrivateChatScreen::Instance();
  return chat ? chat->Log(LogIndexOf(index)) : nullptr;
}

void OnlineHubScreen::ResetTabs() {
  for (int32_t i = 0; i < 12; ++i)
    if (tabs_[i]) {
      // Tab 0 gets layer 13 and tab 11 gets layer 2, which leaves layer 1 free for the selected
      // tab.
      tabs_[i]->layer = uint32_t(13 - i);
      tabs_[i]->SetColor(kGrey);
    }
  if (return_) return_->SetColor(kWhite);
  SortControls();
}

void OnlineHubScreen::RefreshTabs() {
  for (int32_t i = 0; i < 12; ++i) {
    if (!tabs_[i]) continue;
    // Tabs below count_ are the open conversations. With eleven at most, the twelfth tab stays
    // hidden and disabled.
    if (i < count_) {
      tabs_[i]->Show();
      tabs_[i]->Enable();
    } else {
      tabs_[i]->Hide();
      tabs_[i]->Disable();
    }
  }
}

void OnlineHubScreen::OnShow() {
  UIScreen::OnShow();
  for (int32_t i = 0; i < 3; ++i)
    if (UIWidget* frame = GetControlById(kFrames[i])) frame->layer = uint32_t(kFrameOrders[i]);
  count_ = 0;
  selected_ = -1;
  for (UIWidget* t : tabs_)
    if (t) t->Hide();
  if (return_) return_->SetColor(kGrey);
  ResetTabs();
  ScreenManager::EnsureScreenBuilt(kChatKind);
  chatView_ = false;
  F::FadeIn();
  // The chat goes on the stack before the lobby and is hidden right after, so the hub opens on the
  // lobby view, in step with chatView_ being false.
  F::GoTo(kChatKind);
  F::GoTo(showLobby ? kLobbyKind : kNetworkGameKind);
  if (PrivateChatScreen* chat = PrivateChatScreen::Instance()) {
    chat->Hide();
    chat->ShapeLogs();
  }
  // Read once per show; it labels the player's own lines and keeps the player from opening a
  // conversation with themselves.
  ownNick_ = OnlineClient::Instance().GetNickName();
}

int32_t OnlineHubScreen::Find(const Z_String& nick) const {
  for (int32_t i = 0; i < count_; ++i)
    if (conversations_[i].nick.Equals(nick)) return i;
  return -1;
}

// Returns the lowest log number that no open conversation holds: with logs 0 and 2 taken it gives
// 1. There are twelve logs for eleven conversations, so one is free whenever there is room for
// another conversation.
int32_t OnlineHubScreen::FreeLog() const {
  for (int32_t log = 0; log < kLogCount; ++log) {
    bool used = false;
    for (int32_t i = 0; i < count_ && !used; ++i) used = conversations_[i].log == log;
    if (!used) return log;
  }
  return -1;
}

void OnlineHubScreen::ShowChatView() {
  if (UIScreen* lobby = Lobby()) lobby->Hide();
  if (PrivateChatScreen* chat = PrivateChatScreen::Instance()) chat->Show();
  chatView_ = true;
}

void OnlineHubScreen::ShowLobbyView() {
  if (PrivateChatScreen* chat = PrivateChatScreen::Instance()) chat->Hide();
  if (UIScreen* lobby = Lobby()) {
    lobby->Show();
    if (UIWidget* entry = lobby->GetControlById(kLobbyEntry)) lobby->SetFocusControl(entry);
  }
  chatView_ = false;
}

void OnlineHubScreen::OpenConversation(const Z_String& nick) {
  if (nick.IsEmpty() || count_ >= kMaxConversations || nick.Equals(ownNick_)) return;
  int32_t index = Find(nick);
  if (index < 0) {
    const int32_t log = FreeLog();
    if (log < 0) return;
    PrivateChatScreen* chat = PrivateChatScreen::Instance();
    // The log may still hold the lines of a closed conversation that used it before.
    if (UITextList* list = chat ? chat->Log(log) : nullptr) list->Clear();
    index = count_++;
    conversations_[index].nick = nick;
    conversations_[index].log = log;
  }
  SelectConversation(index);
  RefreshTabs();
  ShowChatView();
}

void OnlineHubScreen::SelectConversation(int32_t index) {
  if (index < 0 || index >= count_) return;
  // Greys the tabs and restores their layers first, so the tab selected before does not stay white
  // in layer 1.
  ResetTabs();
  if (tabs_[index]) {
    tabs_[index]->SetColor(kWhite);
    tabs_[index]->layer = 1;
  }
  SortControls();
  ShowChatView();
  selected_ = index;
  PrivateChatScreen* chat = PrivateChatScreen::Instance();
  if (!chat) return;
  Z_String title;
  FrontEndLooks::GetScreenText(this, kTitleText, title);
  title.AppendWide(u" ");
  title.Append(conversations_[index].nick);
  for (int32_t id : PrivateChatScreen::kTitles)
    if (auto* label = dynamic_cast<UILabel*>(chat->GetControlById(id))) label->SetText(title);
  if (chat->Entry()) chat->SetFocusControl(chat->Entry());
  UITextList* display = chat->Display();
  UITextList* log = chat->Log(conversations_[index].log);
  if (!display || !log) return;
  // The display shows a copy of the conversation's log.
  display->Clear();
  Z_String line;
  // Each line keeps the colour it has in the log.
  for (uint32_t k = 0; k < log->ItemCount(); ++k)
    if (log->GetItemText(k, line)) display->AddItemWithColor(line, log->ItemAt(k)->text.itemColor, 0);
}

void OnlineHubScreen::SendPrivateMessage(const Z_String& text) {
  if (text.IsEmpty() || selected_ < 0 || selected_ >= count_) return;
  const Z_String& partner = conversations_[selected_].nick;
  OnlineClient::Instance().SendPlayerMessage(partner.GetNarrow(), text.GetNarrow());
  PrivateChatScreen* chat = PrivateChatScreen::Instance();
  if (!chat) return;
  // Written to the display and the log alike: the display is only a copy, and the log is what
  // refills it when this conversation is selected again.
  if (chat->Display()) ChatLog::AppendChatLine(*chat->Display(), ownNick_, text);
  if (UITextList* log = chat->Log(conversations_[selected_].log)) ChatLog::AppendChatLine(*log, ownNick_, text);
  if (chat->Entry()) chat->Entry()->ClearText();
}

void OnlineHubScreen::ReceivePrivateMessage(const Z_String& text, const Z_String& nick) {
  int32_t index = Find(nick);
  if (index < 0) {
    // A partner beyond the eleventh is not heard.
    if (count_ >= kMaxConversations) return;
    // A first message opens the conversation, which also selects it and brings up the chat view.
    // It returns nothing, so the nick is looked up again; an empty nick or the player's own is
    // still not found and the message is dropped.
    OpenConversation(nick);
    index = Find(nick);
    if (index < 0) return;
  }
  PrivateChatScreen* chat = PrivateChatScreen::Instance();
  if (!chat) return;
  if (UITextList* log = chat->Log(conversations_[index].log)) ChatLog::AppendChatLine(*log, nick, text);
  // Lines for another conversation wait in its log until SelectConversation copies them. In the
  // lobby view after ReturnToLobby selected_ is -1, so only the log is written.
  if (index == selected_ && chat->Display()) ChatLog::AppendChatLine(*chat->Display(), nick, text);
}

void OnlineHubScreen::CloseConversation(const Z_String& nick) {
  const int32_t index = Find(nick);
  if (index < 0) return;
  // Closes the gap and keeps the order of the tabs. With A, B and C open, closing B moves C to
  // index 1 and selects it; closing C leaves no entry at its index and goes back to the lobby.
  for (int32_t i = index; i + 1 < count_; ++i) conversations_[i] = conversations_[i + 1];
  --count_;
  // Clears the vacated last entry, a duplicate of its neighbour after a shift.
  conversations_[count_] = Conversation();
  if (index < count_) SelectConversation(index);
  else ReturnToLobby();
  RefreshTabs();
}

void OnlineHubScreen::ReturnToLobby() {
  ResetTabs();
  ShowLobbyView();
  // The conversations stay open behind their tabs; only the selection ends.
  selected_ = -1;
}

void OnlineHubScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  if (widget->id == kReturnButton) {
    ReturnToLobby();
    return;
  }
  for (int32_t i = 0; i < 12; ++i)
    if (widget->id == kTabs[i]) {
      if (!chatView_) ShowChatView();
      SelectConversation(i);
      return;
    }
}

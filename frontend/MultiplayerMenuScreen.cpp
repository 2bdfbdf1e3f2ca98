/*
 * Leads from the multiplayer menu into a local or online game. prompt_ decides which controls the
 * shared panel shows. Online play goes from a version check through OnSessionEvent to the login
 * form and ConnectPressed; from there the answers arriving in OnOnlineStatus drive the login until
 * LoggedIn leaves the screen. Account mode logs in at the presence service before the chat
 * service, while nick-only mode goes to chat directly. Requests carry ticket_, and raising it
 * turns away the answers to earlier ones.
 */
#include "frontend/MultiplayerMenuScreen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "online/ChatClient.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/PresenceClient.h"
#include "online/PresenceConnection.h"
#include "online/QueryReport.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;
using M = MultiplayerMenuScreen;

constexpr char kNickAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789[]\\`_^{|}-";

// The callbacks take one pointer of user data, and the ticket travels inside it as a plain number.
// The pointer must not be dereferenced.
void* TicketArgument(uint32_t ticket) { return reinterpret_cast<void*>(uintptr_t(ticket)); }
uint32_t TicketOf(void* user) { return uint32_t(reinterpret_cast<uintptr_t>(user)); }

void EnableAllInputStep(void*) { ScreenManager::EnableAllInput(); }

// Overwrites the text before letting it go, so no copy of a secret lingers
// in the freed buffer.
void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

std::string Narrow(const UIEditBox* box) { return box ? std::string(box->text.GetNarrow()) : std::string(); }

// Modal: the dialog's OK takes it down.
void Message(int32_t textId) { InGameInterface::ShowMessageByTextId(textId, nullptr, false, false, true); }

// A second message waits for the first one's OK: the program has one message
// box, which would otherwise replace the first before it was read.
int32_t gFollowingMessage = -1;
// The id is taken out and reset before the next message opens, so a stored id is shown at most
// once.
void ShowFollowingMessage(int32_t) {
  const int32_t next = gFollowingMessage;
  gFollowingMessage = -1;
  if (next >= 0) Message(next);
}

bool IsBuiltInProfile(const PlayerProfile* p) {
  return p && p->info.name.Compare(Z_String(u"Default"), true) == 0;
}

}  // namespace

bool MultiplayerMenuScreen::keysRegistered_ = false;
MultiplayerMenuScreen::Services MultiplayerMenuScreen::services;

MultiplayerMenuScreen* MultiplayerMenuScreen::Instance() {
  return dynamic_cast<MultiplayerMenuScreen*>(ScreenManager::PeekScreen(F::kMultiplayerMenu));
}

// The nick is cut and the suffix kept, so retries stay distinct on long nicks. A leading digit or
// '-' keeps one more place free. For "7up" with retry 2, the suffix "{2}" takes three places, the
// free one a fourth and the terminator a fifth, which leaves the nick kNickUnits - 5 characters.
std::string MultiplayerMenuScreen::SanitizeNick(const std::string& nick, int32_t retry) {
  const std::string suffix = retry > 0 ? "{" + std::to_string(retry) + "}" : std::string();
  const bool prefixed = !nick.empty() && ((nick[0] >= '0' && nick[0] <= '9') || nick[0] == '-');
  const size_t limit = kNickUnits - 1;
  const size_t room = limit - suffix.size() - (prefixed ? 1 : 0);
  const std::string whole = nick.substr(0, std::min(nick.size(), room)) + suffix;
  char out[kNickUnits];
  ChatClient::FixNick(whole.c_str(), out, sizeof out);
  return out;
}

// Zero is refused first because strchr would find the alphabet's terminator. The bound of 0x80
// must come before the cast: U+0141 cut to a char would be 0x41 and pass as 'A'.
bool MultiplayerMenuScreen::NickCharacter(const char16_t* c) {
  return c && *c != 0 && *c < 0x80 && std::strchr(kNickAlphabet, char(*c)) != nullptr;
}

// A nick's characters plus '@' and '.', so a '+' in an address is refused.
bool MultiplayerMenuScreen::EmailCharacter(const char16_t* c) {
  return c && (*c == u'@' || *c == u'.' || NickCharacter(c));
}

// buttons_ and panels_ share their index, and highlight_ is that index plus one, with 0 for none.
// A control the definition lacks stays null, which the other methods test for.
bool MultiplayerMenuScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  const int32_t choiceIds[3] = {kLocalButton, kOnlineButton, kBackButton};
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = GetControlById(choiceIds[i]);
    for (int j = 0; j < 2; ++j) panels_[i][j] = GetControlById(kPanels[i][j]);
  }
  connect_ = GetControlById(kConnectButton);
  nickOnly_ = dynamic_cast<UICheckBox*>(GetControlById(kNickOnlyBox));
  nickEdit_ = dynamic_cast<UIEditBox*>(GetControlById(kNickEdit));
  passwordEdit_ = dynamic_cast<UIEditBox*>(GetControlById(kPasswordEdit));
  nickList_ = dynamic_cast<UIDropDownList*>(GetControlById(kNickList));
  modeCaption_ = GetControlById(kModeCaption);
  // Whatever the definition says, the password box masks what is typed.
  if (passwordEdit_) passwordEdit_->SetPassword(true);
  return true;
}

void MultiplayerMenuScreen::Release() {
  // Answers still on their way find nothing to fill.
  ++ticket_;
  lookupBusy_ = false;
  WipePassword();
  UIScreen::Release();
  for (int i = 0; i < 3; ++i) buttons_[i] = panels_[i][0] = panels_[i][1] = nullptr;
  connect_ = modeCaption_ = nullptr;
  nickOnly_ = nullptr;
  nickEdit_ = passwordEdit_ = nullptr;
  nickList_ = nullptr;
}

void MultiplayerMenuScreen::OnShow() {
  UIScreen::OnShow();
  if (F::commandLineGame) {
    F::StartCommandLineNetworkGame();
    return;
  }
  if (F::previousKind != F::kMainMenu) F::FadeIn();
  LeaveOnlinePlay::online = 0;
  // SetHighlight does nothing when the choice stays the same. Starting from 0 makes it act even if
  // 1 was highlighted at the last showing.
  highlight_ = 0;
  SetHighlight(1);
  MultiplayerSession::SetEventHandler(&OnSessionEvent, nullptr);
  // Answers asked for during an earlier showing carry a lower ticket and are dropped.
  ++ticket_;
  if (connect_) connect_->Enable();
  prompt_ = kNoPrompt;
  if (buttons_[0]) buttons_[0]->Show();
  lookedUpEmail_.clear();
  lookupBusy_ = false;
  WipePassword();
  if (nickEdit_) nickEdit_->SetCharFilter(&NickCharacter);
  if (passwordEdit_) {
    passwordEdit_->SetCharFilter(&NickCharacter);
    passwordEdit_->ClearText();
  }
  // Must follow the reset of prompt_: SetHighlight above ran while the old prompt still counted,
  // and this call lays out the panels again by the new one.
  ApplyPromptLook();
}

void MultiplayerMenuScreen::OnHide() {
  UIScreen::OnHide();
  ++ticket_;
  lookupBusy_ = false;
  WipePassword();
  if (passwordEdit_) passwordEdit_->ClearText();
}

void MultiplayerMenuScreen::SetHighlight(int32_t choice) {
  if (choice == highlight_) return;
  highlight_ = choice;
  ShowPanels();
}

// All six panels are hidden first, so at most one choice's pair is left showing, and none while a
// prompt is open or the choice lies outside 1 to 3.
void MultiplayerMenuScreen::ShowPanels() {
  for (auto& pair : panels_)
    for (UIWidget* w : pair)
      if (w) w->Hide();
  if (highlight_ < 1 || highlight_ > 3 || prompt_ != kNoPrompt) return;
  for (UIWidget* w : panels_[highlight_ - 1])
    if (w) w->Show();
}

// The nick box serves both prompts, so it is shown for either. ShowPanels comes last because the
// descriptions depend on highlight_ as well as on prompt_.
void MultiplayerMenuScreen::ApplyPromptLook() {
  // The choices, the name prompt and the login form share the panel: only
  // the controls of the open one are shown.
  const bool choices = prompt_ == kNoPrompt, name = prompt_ == kNamePrompt, form = prompt_ == kLoginForm;
  const struct {
    int32_t id;
    bool shown;
  } looks[] = {{kLocalButton, choices},  {kOnlineButton, choices}, {kNameButton, name},   {kConnectButton, form},
               {kNickOnlyBox, form},     {kNickEdit, name || form}, {kPasswordEdit, form}, {kNickList, form},
               {kModeCaption, form}};
  // A hidden control still stands where it is: it lets the clicks through.
  for (const auto& l : looks)
    if (UIWidget* w = GetControlById(l.id)) {
      if (l.shown) w->Show();
      else w->Hide();
      w->inputTransparent = !l.shown;
    }
  // The descriptions are words only.
  for (auto& pair : panels_)
    for (UIWidget* w : pair)
      if (w) w->inputTransparent = true;
  ShowPanels();
}

void MultiplayerMenuScreen::OnMouseMove(float x, float y, uint32_t modifiers) {
  UIScreen::OnMouseMove(x, y, modifiers);
  if (!IsInputEnabled()) return;
  // The first button under the pointer wins. Off the buttons nothing changes, so the last
  // description stays up. Hidden buttons are passed over, which keeps the choices from reacting
  // under an open prompt.
  for (int i = 0; i < 3; ++i) {
    UIWidget* b = buttons_[i];
    if (b && !b->disabled && !b->hidden && b->HitTest(x, y)) {
      SetHighlight(i + 1);
      return;
    }
  }
}

// Starts no timeline itself: the callers call PlayTimeline first, and the input comes back through
// the queue once this screen's timeline has stopped.
void MultiplayerMenuScreen::PlayAndQueueInput() {
  ScreenManager::DisableAllInput();
  F::Payload p;
  p.condition = &F::TimelineStopped;
  p.conditionContext = this;
  p.action = &EnableAllInputStep;
  F::QueueScreenMessage(p, F::kRunActionWithArgument, F::kDerive);
}

void MultiplayerMenuScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  // The box on means nick only, so it is switching it off that turns account mode on.
  if (widget->id == kNickOnlyBox && (kind == kEventCheckBoxOn || kind == kEventCheckBoxOff)) {
    SetAccountMode(kind == kEventCheckBoxOff);
    return;
  }
  if (widget->id == kNickList && kind == kEventDropDownOpened) {
    LookUpNicks();
    return;
  }
  if (kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kLocalButton: {
      prompt_ = kNoPrompt;
      // The built-in profile is asked for an online name while it has none. Another profile, no
      // profile at all, or the built-in one once named goes straight to the network game.
      const PlayerProfile* p = ProfileManager::GetCurrentProfile();
      if (IsBuiltInProfile(p) && p->info.onlineName.IsEmpty()) {
        // The name prompt: the timeline's third part.
        RewindTimeline();
        SkipToNextTimedEntry();
        SkipToNextTimedEntry();
        PlayTimeline();
        // Input stays off while the timeline plays; the queued message turns it on again when the
        // timeline has stopped.
        ScreenManager::DisableAllInput();
        F::Payload e;
        e.condition = &F::TimelineStopped;
        e.conditionContext = this;
        F::QueueScreenMessage(e, F::kEnableInput, F::kDerive);
        prompt_ = kNamePrompt;
        ApplyPromptLook();
        if (nickEdit_) {
          nickEdit_->ClearText();
          SetFocusControl(nickEdit_);
        }
      } else {
        GoToNetworkGame();
      }
      break;
    }
    case kOnlineButton:
      // Entering this menu can reopen the session in local mode after its
      // show, which forgets every handler: the answer must find this one.
      MultiplayerSession::SetEventHandler(&OnSessionEvent, nullptr);
      // This merely asks. The answer arrives in OnSessionEvent, where kind 5 opens the login form
      // and kind 7 shows the update message.
      MultiplayerSession::CheckVersion();
      break;
    case kNameButton: ConfirmName(); break;
    case kConnectButton: ConnectPressed(); break;
    case kBackButton: Back(); break;
    default: break;
  }
}

// Makes the same preparations as EnterAfterLogin but switches directly, without a fade. Slots,
// network mode and application state are set before the switch, so the next screen starts with
// them in place.
void MultiplayerMenuScreen::GoToNetworkGame() {
  if (LeaveOnlinePlay::services.resetSlots) LeaveOnlinePlay::services.resetSlots();
  F::SetNetworkMode(2, false);
  MultiplayerSession::RequestInGame(false);
  if (F::services.setApplicationState) F::services.setApplicationState(2);
  F::Switch(F::kNetworkGame);
}

// Reached from both the button and Enter. An empty name leaves the prompt open. Without a current
// profile the name is not stored, but the network game is still entered.
void MultiplayerMenuScreen::ConfirmName() {
  if (prompt_ != kNamePrompt || !nickEdit_ || nickEdit_->text.IsEmpty()) return;
  if (PlayerProfile* p = ProfileManager::GetCurrentProfile()) {
    p->info.onlineName = nickEdit_->text;
    p->changed = 1;
    ProfileManager::SavePlayerProfile(p);
  }
  ScreenManager::DisableAllInput();
  prompt_ = kNoPrompt;
  ApplyPromptLook();
  GoToNetworkGame();
}

// Enter confirms the name prompt but does not press Connect on the login form.
void MultiplayerMenuScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  if (prompt_ == kNamePrompt) ConfirmName();
}

void MultiplayerMenuScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Back();
}

// The handler is given no screen, so it looks the screen up and requires it to be created and
// current. An answer that arrives after the player has moved on is ignored.
void MultiplayerMenuScreen::OnSessionEvent(int32_t kind, int32_t, int32_t, void*) {
  M* screen = Instance();
  if (!screen || !screen->IsCreated() || F::CurrentKind() != F::kMultiplayerMenu) return;
  if (kind == 5) {
    screen->OpenLoginForm();
  } else if (kind == 7) {
    // Every newer version must be installed: the message's one button asks
    // for the updater, and nothing leads on to the login.
    InGameInterface::ShowMessageByTextId(kMsgNewerVersion, [](int32_t) { MultiplayerSession::RunUpdater(); }, false,
                                         false, true);
  }
}

// The mode follows what the profile remembers. With both firstLogin and thirdLogin set, the form
// opens in account mode with the saved nick already selected, so just the password has to be typed
// and no lookup is needed. Otherwise it opens in nick-only mode with nothing selected.
void MultiplayerMenuScreen::OpenLoginForm() {
  if (connect_) connect_->Enable();
  lookedUpEmail_.clear();
  RewindTimeline();
  PlayTimeline();
  PlayAndQueueInput();
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  if (nickEdit_) {
    if (p) nickEdit_->SetText(Z_String(p->info.firstLogin.GetWide()));
    else nickEdit_->ClearText();
    SetFocusControl(nickEdit_);
  }
  // The profile never holds a password: the box starts empty every time.
  if (passwordEdit_) passwordEdit_->ClearText();
  prompt_ = kLoginForm;
  ApplyPromptLook();
  // Emptied before the saved nick goes in, so reopening the form doesn't list it twice.
  if (nickList_) nickList_->Clear();
  if (p && !p->info.thirdLogin.IsEmpty() && !p->info.firstLogin.IsEmpty()) {
    if (nickOnly_) nickOnly_->checked = false;
    SetAccountMode(true);
    if (nickList_) {
      nickList_->AddItem(Z_String(p->info.thirdLogin.GetWide()), 0);
      nickList_->SetSelection(0);
    }
  } else {
    if (nickOnly_) nickOnly_->checked = true;
    SetAccountMode(false);
    if (nickList_) {
      nickList_->ClearSelection();
      SetListCaption(kTextChooseNick);
    }
  }
}

// A missing check box counts as nick only.
bool MultiplayerMenuScreen::AccountMode() const { return nickOnly_ && !nickOnly_->checked; }

// Sets the check box too, so the box, the caption, the enabled fields and the filter agree whether
// the player or OpenLoginForm chose the mode. In account mode the nick box takes an e-mail
// address, hence the wider filter.
void MultiplayerMenuScreen::SetAccountMode(bool account) {
  if (nickOnly_) nickOnly_->checked = !account;
  if (auto* label = dynamic_cast<UILabel*>(modeCaption_)) {
    Z_String caption;
    FrontEndLooks::GetScreenText(this, account ? kTextAccount : kTextNickOnly, caption);
    label->SetText(caption);
  }
  for (UIWidget* w : {static_cast<UIWidget*>(nickList_), static_cast<UIWidget*>(passwordEdit_)}) {
    if (!w) continue;
    if (account) w->Enable();
    else w->Disable();
  }
  if (nickEdit_) nickEdit_->SetCharFilter(account ? &EmailCharacter : &NickCharacter);
}

void MultiplayerMenuScreen::SetListCaption(uint32_t textId) {
  if (!nickList_) return;
  Z_String caption;
  FrontEndLooks::GetScreenText(this, textId, caption);
  nickList_->SetBoxText(caption);
}

// lookedUpEmail_ holds the last address that gave nicks, so opening the list again doesn't repeat
// the request, while an address that gave none is asked again. After a clear, an empty nick box
// equals it and nothing is asked.
void MultiplayerMenuScreen::LookUpNicks() {
  if (lookupBusy_) return;
  const std::string email = Narrow(nickEdit_);
  if (email == lookedUpEmail_) return;
  std::string password = Narrow(passwordEdit_);
  if (!MultiplayerSession::EnsurePresenceClient()) {
    Wipe(password);
    return;
  }
  if (nickList_) nickList_->Clear();
  SetListCaption(kTextLooking);
  // Set before the request because OnNicksFound turns answers away while it is false, which would
  // include one delivered during CheckUser itself.
  lookupBusy_ = true;
  if (!PresenceClient::Instance().CheckUser(email.c_str(), password.c_str(), &OnNicksFound, TicketArgument(ticket_)))
    lookupBusy_ = false;
  Wipe(password);
}

void MultiplayerMenuScreen::OnNicksFound(PresenceConnection*, const void* argument, void* user) {
  M* screen = Instance();
  if (!screen || !screen->IsCreated() || TicketOf(user) != screen->ticket_ || !screen->lookupBusy_) return;
  const auto* answer = static_cast<const PresenceNicksArg*>(argument);
  UIDropDownList* list = screen->nickList_;
  if (answer && list && answer->nicks && answer->count > 0) {
    for (int32_t i = answer->count - 1; i >= 0; --i) {
      if (!answer->nicks[i]) continue;
      // The cleaned nick is what gets compared and listed, since two different nicks in the answer
      // can become the same text in SanitizeNick.
      const Z_String nick(SanitizeNick(answer->nicks[i]).c_str());
      bool present = false;
      Z_String line;
      for (uint32_t k = 0; k < list->ItemCount() && !present; ++k)
        present = list->GetItemText(k, line) && line.Equals(nick);
      if (!present) list->AddItem(nick, 0);
    }
  }
  if (list && list->ItemCount() > 0) {
    // The answer's own address is preferred, as the box may have been edited since the request was
    // sent.
    screen->lookedUpEmail_ = answer && answer->email ? answer->email : Narrow(screen->nickEdit_);
    screen->SetListCaption(kTextChooseNick);
  } else {
    screen->SetListCaption(kTextNoNicks);
  }
  screen->lookupBusy_ = false;
}

// The raised ticket makes OnNicksFound drop the old answer. Login statuses are checked against the
// same ticket, so raising it cuts those off as well; with no lookup pending it stays as it is.
void MultiplayerMenuScreen::UnlockNickList() {
  // A lookup whose answer can no longer come lets the list go.
  if (lookupBusy_) ++ticket_;
  lookupBusy_ = false;
}

void MultiplayerMenuScreen::DisconnectPresence() {
  PresenceClient::Instance().Disconnect();
  UnlockNickList();
}

void MultiplayerMenuScreen::WipePassword() { Wipe(password_); }

// Checks the input, clears away the former session, then starts the login. The checks return
// before the button is disabled, so a refused press leaves it usable.
void MultiplayerMenuScreen::ConnectPressed() {
  retries_ = 0;
  reconnect_ = 0;
  nickOrEmail_ = Narrow(nickEdit_);
  WipePassword();
  // In nick-only mode the password box is disabled, and whatever it still holds is not read.
  if (passwordEdit_ && !passwordEdit_->disabled) password_ = Narrow(passwordEdit_);
  if (nickOrEmail_.empty()) {
    WipePassword();
    Message(kMsgNoNick);
    return;
  }
  const bool account = AccountMode();
  if (password_.empty() && account) {
    Message(kMsgNoPassword);
    return;
  }
  accountNick_.clear();
  if (account) {
    Z_String selected;
    if (nickList_ && nickList_->GetSelectedText(selected)) accountNick_ = selected.GetNarrow();
    if (accountNick_.empty()) {
      WipePassword();
      // Clearing the remembered address forces a new lookup even for one that was already asked.
      // LookUpNicks reads the password from its box, so the wipe of password_ above doesn't affect
      // it.
      lookedUpEmail_.clear();
      LookUpNicks();
      Message(kMsgNoNicks);
      return;
    }
  }
  if (!OnlineClient::Instance().IsStarted()) {
    // The hosted game's own keys get their names once, before the first
    // client exists.
    if (!keysRegistered_)
      for (int32_t i = 0; i < 5; ++i) QueryReport::RegisterKeyName(kFirstExtraKey + i, kExtraKeyNames[i]);
    keysRegistered_ = true;
    MultiplayerSession::EnsureOnlineClient();
  }
  OnlineClient& client = OnlineClient::Instance();
  // The listeners go before Shutdown, so the old session's end isn't reported to this screen.
  // Further down the ticket is raised before the new listener is added, because the listener
  // carries it and a status with another ticket is dropped.
  client.ClearListeners();
  client.Shutdown();
  DisconnectPresence();
  ++ticket_;
  client.AddStatusListener(&OnOnlineStatus, TicketArgument(ticket_));
  if (connect_) connect_->Disable();
  retries_ = 0;
  if (!account) {
    WipePassword();
    ConnectWithNick(nickOrEmail_);
    return;
  }
  PresenceClient& presence = PresenceClient::Instance();
  if (!MultiplayerSession::EnsurePresenceClient()) {
    WipePassword();
    // The failure takes the same way as a reported one, with the current ticket, so LoginFailed
    // shows the message, shuts the clients down and gives the button back.
    OnOnlineStatus(PresenceClient::kRequestFailed, nullptr, TicketArgument(ticket_));
    return;
  }
  presence.SetStatusCallback(&OnOnlineStatus, TicketArgument(ticket_));
  // The password goes with the request and is wiped at once.
  // A request that cannot start reports -6 itself.
  presence.Connect(nickOrEmail_.c_str(), accountNick_.c_str(), password_.c_str());
  WipePassword();
}

// The suffix goes on the nick handed in, not on sentNick_, so suffixes don't pile up: Ann is
// followed by Ann{1}, then Ann{2}. Once a nick was refused as in use, reconnect_ is set and the
// next one goes out through RetryNick, without a new Connect.
void MultiplayerMenuScreen::ConnectWithNick(const std::string& nick) {
  sentNick_ = SanitizeNick(nick, reconnect_ ? retries_ : 0);
  OnlineClient& client = OnlineClient::Instance();
  if (reconnect_) {
    client.RetryNick(sentNick_.c_str());
    return;
  }
  const std::string& key = OnlineSettings::SecretKey();
  if (!client.Connect(kGameName, sentNick_.c_str(), key.c_str(), kGameName, key.c_str(), kConnectNumber))
    OnOnlineStatus(OnlineClient::kLoginFailed, nullptr, TicketArgument(ticket_));
}

// A negative following means there is no second message. It is stored before the first message
// opens, since ShowFollowingMessage reads it at the OK.
void MultiplayerMenuScreen::LoginFailed(int32_t message, int32_t following) {
  gFollowingMessage = following;
  InGameInterface::ShowMessageByTextId(message, following >= 0 ? &ShowFollowingMessage : nullptr, false, false, true);
  OnlineClient::Instance().Shutdown();
  DisconnectPresence();
  if (connect_) connect_->Enable();
}

// Both clients report here. In account mode the presence login comes first and starts the chat
// login; chat's kLoggedIn then joins the lobby, and kEnteredTitleRoom completes the login. A
// status with an old ticket, or one that comes while the login form is not open, is dropped.
void MultiplayerMenuScreen::OnOnlineStatus(int32_t code, const void* data, void* user) {
  M* screen = Instance();
  if (!screen || !screen->IsCreated() || TicketOf(user) != screen->ticket_ || screen->prompt_ != kLoginForm) return;
  const int32_t word = data ? *static_cast<const int32_t*>(data) : 0;
  switch (code) {
    case OnlineClient::kNickInvalid:
      ++screen->retries_;
      screen->reconnect_ = 1;
      Message(kMsgNickInvalid);
      if (screen->connect_) screen->connect_->Enable();
      break;
    case OnlineClient::kNickInUse:
      ++screen->retries_;
      screen->reconnect_ = 1;
      // The suffix goes on the nick: the typed one, or the account's chosen
      // one, whose e-mail and presence login stay as they are.
      screen->ConnectWithNick(screen->AccountMode() ? screen->accountNick_ : screen->nickOrEmail_);
      break;
    case OnlineClient::kLoggedIn: OnlineClient::Instance().JoinLobby(); break;
    case OnlineClient::kEnteredTitleRoom: screen->LoggedIn(); break;
    case PresenceClient::kLoggedIn: {
      // The account data carries the user id in its second word.
      const int32_t userId = data ? static_cast<const PresenceConnectArg*>(data)->profileId : 0;
      if (services.requestMotd) services.requestMotd(userId);
      // The count restarts for the chat login, so the chosen nick is first tried without a suffix.
      screen->retries_ = 0;
      screen->ConnectWithNick(screen->accountNick_);
      break;
    }
    case OnlineClient::kDisconnected: screen->LoginFailed(kMsgDisconnected); break;
    // The reason is added to the text id: a word of 2 shows kMsgJoinFailed + 2, and missing data
    // counts as 0.
    case OnlineClient::kTitleRoomFailed: screen->LoginFailed(kMsgJoinFailed + word); break;
    case PresenceClient::kRequestFailed: screen->LoginFailed(kMsgLoginNotStarted); break;
    case OnlineClient::kLoginFailed: screen->LoginFailed(kMsgConnectFailed); break;
    case PresenceClient::kLoginFailed: {
      const int32_t reason = data ? static_cast<const PresenceConnectArg*>(data)->result : 0;
      // Then the lobby-join failure's message with the service's reason.
      screen->LoginFailed(kMsgPresenceFailed, kMsgJoinFailed + reason);
      break;
    }
    default: break;
  }
}

void MultiplayerMenuScreen::LoggedIn() {
  LeaveOnlinePlay::online = 1;
  OnlineClient& client = OnlineClient::Instance();
  for (uint32_t key : kLoginKeys) client.AddReportingKey(key);
  // Group room mode is tested first and so takes precedence over a command-line game; the hub is
  // the ordinary way on.
  if (client.groupRoomMode) {
    EnterAfterLogin(kGroupRoomKind);
  } else if (F::commandLineGame) {
    F::StartCommandLineNetworkGame();
  } else {
    OnlineHubScreen::showLobby = 1;
    EnterAfterLogin(F::kOnlineHub);
  }
  // Stored once the login has succeeded, so an address that failed isn't remembered. OpenLoginForm
  // fills the form from these two fields the next time.
  if (AccountMode()) {
    if (PlayerProfile* p = ProfileManager::GetCurrentProfile()) {
      p->info.firstLogin = Z_String(nickOrEmail_.c_str());
      p->info.thirdLogin = Z_String(accountNick_.c_str());
      p->changed = 1;
      ProfileManager::SavePlayerProfile(p);
    }
  }
}

void MultiplayerMenuScreen::EnterAfterLogin(int32_t kind) {
  if (LeaveOnlinePlay::services.resetSlots) LeaveOnlinePlay::services.resetSlots();
  F::SetNetworkMode(2, false);
  MultiplayerSession::RequestInGame(false);
  if (F::services.setApplicationState) F::services.setApplicationState(2);
  ScreenManager::DisableAllInput();
  // With the prompt closed, OnOnlineStatus ignores statuses that still arrive while the screen
  // fades.
  prompt_ = kNoPrompt;
  F::FadeTo(kind);
}

// Closes the name prompt as well as the login form, so the online client may not have been
// started. PlayTimeline has to come before PlayAndQueueInput, which waits for the timeline to
// stop.
void MultiplayerMenuScreen::CloseForm() {
  if (OnlineClient::Instance().IsStarted()) OnlineClient::Instance().Shutdown();
  DisconnectPresence();
  WipePassword();
  if (passwordEdit_) passwordEdit_->ClearText();
  if (buttons_[0]) buttons_[0]->Show();
  PlayTimeline();
  PlayAndQueueInput();
  prompt_ = kNoPrompt;
  ApplyPromptLook();
}

// Goes back one step at a time: an open prompt is closed first, and the next call leaves for the
// main menu. The handler is cleared on leaving, so a version answer still on its way can't open
// the login form during the fade.
void MultiplayerMenuScreen::Back() {
  if (prompt_ != kNoPrompt) {
    CloseForm();
    return;
  }
  WipePassword();
  F::FadeTo(F::kMainMenu);
  MultiplayerSession::ClearEventHandler();
}

// The online hub's private conversations (eleven at most, twelve logs
// reused), the chat window's buttons and the group room list, over the demo
// content's definitions and offline.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GroupRoomScreen.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/PrivateChatScreen.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "tests/frontend/FrontEndFixture.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;
using Hub = OnlineHubScreen;

// Each test starts with the hub open, its lobby asked for and no services set. Screen changes are
// queued, so a test that clicks a button leading to another screen must call Frames before it
// looks at CurrentKind.
class OnlineHubTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    F::services = {};
    Go(F::kOnlineHub);
    Hub::showLobby = 1;
  }
  // The message queue, the screen kinds, the fade and the two online flags are static and outlive
  // the fixture, so they are put back here before the base class tears down.
  void TearDown() override {
    F::ClearMessages();
    F::currentKind = F::previousKind = -1;
    FadeQuad::Global().fading = false;
    LeaveOnlinePlay::online = 0;
    Hub::showLobby = 0;
    FrontEndFixture::TearDown();
  }
  // Emptying the stack and resetting both kinds makes a second call with the same kind a new
  // showing. The tests rely on this to see conversations and rooms dropped.
  void Go(int32_t kind) {
    F::ClearMessages();
    UIManager::ClearScreenStack();
    F::currentKind = F::previousKind = -1;
    Hub::showLobby = 1;
    F::GoTo(kind);
    Frames();
  }
  // Each pass moves the clock by 500, so the default six passes cover 3000. The fade flag is
  // cleared every time so that a running fade does not hold up the queued messages.
  void Frames(int n = 6) {
    for (int i = 0; i < n; ++i) {
      FadeQuad::Global().fading = false;
      now_ += 500;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(now_);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  static Z_String Nick(int i) { return Z_String(("p" + std::to_string(i)).c_str()); }
  // A null list, an empty one and a failed read all give an empty string, so a comparison fails
  // instead of crashing. The count is tested before one is taken from it, as it is unsigned and
  // would wrap.
  static std::string LastLine(UITextList* list) {
    Z_String line;
    if (!list || list->ItemCount() == 0 || !list->GetItemText(list->ItemCount() - 1, line)) return {};
    return line.GetNarrow();
  }
  uint32_t now_ = 1000;
};

TEST_F(OnlineHubTest, ConversationsOpenSwitchAndCloseAsTheTabsSay) {
  Hub* hub = Hub::Instance();
  PrivateChatScreen* chat = PrivateChatScreen::Instance();
  ASSERT_TRUE(hub && chat);
  EXPECT_EQ(F::CurrentKind(), Hub::kLobbyKind);
  EXPECT_TRUE(chat->IsHidden());
  EXPECT_FALSE(hub->ChatViewActive());
  hub->OpenConversation(Z_String());
  EXPECT_EQ(hub->ConversationCount(), 0) << "an empty nick opens nothing";
  // Each new partner switches to the chat view with its conversation chosen.
  for (int i = 1; i <= 11; ++i) {
    hub->ReceivePrivateMessage(Z_String(u"hi"), Nick(i));
    ASSERT_EQ(hub->ConversationCount(), i);
    // Nicks count from 1 and conversations from 0, so p1 is conversation 0 and p11 is conversation
    // 10.
    EXPECT_EQ(hub->Selected(), i - 1);
    EXPECT_TRUE(hub->ChatViewActive());
    EXPECT_FALSE(chat->IsHidden());
    EXPECT_TRUE(ScreenManager::PeekScreen(Hub::kLobbyKind)->IsHidden());
  }
  EXPECT_EQ(LastLine(chat->Display()), "<p11> hi");
  EXPECT_FALSE(hub->GetControlById(Hub::kTabs[10])->hidden);
  EXPECT_TRUE(hub->GetControlById(Hub::kTabs[11])->hidden);
  // The twelfth partner is not heard.
  hub->ReceivePrivateMessage(Z_String(u"anyone?"), Nick(12));
  EXPECT_EQ(hub->ConversationCount(), 11);
  EXPECT_EQ(hub->Selected(), 10);
  // A line to a conversation not shown appears once it is chosen.
  hub->SelectConversation(0);
  // p5 is conversation 4, so the line goes into that log while the display still ends with p1's
  // line.
  hub->ReceivePrivateMessage(Z_String(u"later"), Nick(5));
  EXPECT_EQ(LastLine(chat->Display()), "<p1> hi");
  EXPECT_EQ(hub->Selected(), 0);
  hub->OnControlEvent(kEventButtonClicked, hub->GetControlById(Hub::kTabs[4]), 0);
  EXPECT_EQ(hub->Selected(), 4);
  EXPECT_EQ(LastLine(chat->Display()), "<p5> later");
  // The two lines are the first "hi" and the "later" that came while another conversation was
  // shown.
  EXPECT_EQ(chat->Display()->ItemCount(), 2u);
  // Closing in the middle chooses the next; closing the last tab goes back
  // to the lobby with the others kept.
  hub->CloseConversation(Nick(5));
  EXPECT_EQ(hub->ConversationCount(), 10);
  // With p5 gone p6 moves from 5 to 4, so the selected number stays the same but now means another
  // partner.
  EXPECT_TRUE(hub->Partner(4).Equals(Nick(6)));
  EXPECT_EQ(hub->Selected(), 4);
  // Read before the close, because conversation 9 no longer exists afterwards.
  const int32_t lastLog = hub->LogIndexOf(9);
  hub->SelectConversation(9);
  chat->OnControlEvent(kEventButtonClicked, chat->GetControlById(PrivateChatScreen::kCloseButton), 0);
  EXPECT_EQ(hub->ConversationCount(), 9);
  EXPECT_FALSE(hub->ChatViewActive());
  EXPECT_EQ(hub->Selected(), -1);
  EXPECT_TRUE(chat->IsHidden());
  EXPECT_FALSE(ScreenManager::PeekScreen(Hub::kLobbyKind)->IsHidden());
  // A freed log serves the next conversation, empty.
  hub->ReceivePrivateMessage(Z_String(u"new"), Nick(20));
  const int32_t index = hub->ConversationCount() - 1;
  const int32_t reused = hub->LogIndexOf(index);
  // Any log that can be free here is accepted: the one just closed, number 4 from p5, or number
  // 11, which eleven conversations leave unused.
  EXPECT_TRUE(reused == lastLog || reused == 4 || reused == 11) << reused;
  EXPECT_EQ(hub->LogOf(index)->ItemCount(), 1u);
  // Tab 740 returns to the lobby; showing the hub again drops everything.
  hub->OnControlEvent(kEventButtonClicked, hub->GetControlById(Hub::kReturnButton), 0);
  EXPECT_FALSE(hub->ChatViewActive());
  Go(F::kOnlineHub);
  EXPECT_EQ(Hub::Instance()->ConversationCount(), 0);
}

TEST_F(OnlineHubTest, TheChatWindowSendsAndLeavesForTheMenu) {
  Hub* hub = Hub::Instance();
  PrivateChatScreen* chat = PrivateChatScreen::Instance();
  hub->ReceivePrivateMessage(Z_String(u"hi"), Nick(1));
  chat->Entry()->SetText(Z_String(u"hello back"));
  chat->OnControlEvent(kEventButtonClicked, chat->GetControlById(PrivateChatScreen::kSendButton), 0);
  EXPECT_TRUE(chat->Entry()->text.IsEmpty());
  // The received line and the sent one are both in the log, although no connection exists.
  EXPECT_EQ(hub->LogOf(0)->ItemCount(), 2u);
  EXPECT_EQ(chat->Display()->ItemCount(), 2u);
  hub->SendPrivateMessage(Z_String());
  EXPECT_EQ(chat->Display()->ItemCount(), 2u) << "an empty text is not sent";
  chat->OnControlEvent(kEventButtonClicked, chat->GetControlById(PrivateChatScreen::kLeaveButton), 0);
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kMultiplayerMenu);
}

TEST_F(OnlineHubTest, TheGroupRoomListKeepsRealRoomsAndLeadsOnOrOut) {
  Go(39);
  GroupRoomScreen* rooms = GroupRoomScreen::Instance();
  ASSERT_NE(rooms, nullptr);
  OnlineGroupRoomRecord room;
  room.name = u"Hall";
  room.groupId = 0;
  GroupRoomScreen::OnGroupRoom(room, rooms->ListenerTicket());
  // The same record is sent again with only its id and game count changed, so the id alone decides
  // that the first was dropped.
  room.groupId = 7;
  room.numGames = 3;
  GroupRoomScreen::OnGroupRoom(room, rooms->ListenerTicket());
  ASSERT_EQ(rooms->Rooms().size(), 1u) << "group id 0 is dropped";
  EXPECT_EQ(rooms->Rooms()[0].groupId, 7);
  EXPECT_EQ(rooms->Rooms()[0].counts[2], 3);
  // The ticket is taken before the next showing, so that a room can be delivered later under the
  // old one.
  void* old = rooms->ListenerTicket();
  Go(39);
  EXPECT_TRUE(rooms->Rooms().empty());
  GroupRoomScreen::OnGroupRoom(room, old);
  EXPECT_TRUE(rooms->Rooms().empty()) << "a room for the last showing is late";
  // Go left this at 1, so it is cleared to prove that the button sets it.
  Hub::showLobby = 0;
  rooms->OnControlEvent(kEventButtonClicked, rooms->GetControlById(GroupRoomScreen::kContinueButton), 0);
  Frames();
  EXPECT_EQ(Hub::showLobby, 1);
  EXPECT_EQ(F::CurrentKind(), Hub::kLobbyKind);
  Go(39);
  LeaveOnlinePlay::online = 1;
  rooms->OnControlEvent(kEventButtonClicked, rooms->GetControlById(GroupRoomScreen::kBackButton), 0);
  Frames();
  EXPECT_EQ(LeaveOnlinePlay::online, 0);
  EXPECT_EQ(F::CurrentKind(), F::kMultiplayerMenu);
}

}  // namespace

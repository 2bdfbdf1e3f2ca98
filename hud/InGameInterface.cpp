#include "hud/InGameInterface.h"

#include "hud/FireAlerts.h"

uint8_t InGameInterface::userControl = 0;
uint8_t InGameInterface::shown = 0;
uint8_t InGameInterface::timeLimitShown = 0;
uint8_t InGameInterface::messageShown = 0;
int32_t InGameInterface::lastMessage = 0;
uint8_t InGameInterface::messageBoxAvailable = 0;
std::u16string InGameInterface::lastMessageArgument;

bool InGameInterface::Init() { return true; }
void InGameInterface::Shutdown() {
  shown = 0;
  messageShown = 0;
}
void InGameInterface::FrameStep(uint32_t) {}
void InGameInterface::PrepareForBattle() {
  messageShown = 0;
  messageBoxAvailable = 1;
}
void InGameInterface::LeaveBattle() {
  FireAlerts::Clear();
  shown = 0;
  messageShown = 0;
  messageBoxAvailable = 0;
}
void InGameInterface::ShowMessage(int32_t textId) {
  messageShown = 1;
  lastMessage = textId;
}
void InGameInterface::ShowResultScreen(bool victory) {
  messageShown = 1;
  lastMessage = victory ? 1 : 2;
}
void InGameInterface::ShowPanels() { shown = 1; }
void InGameInterface::ShowMessageWithName(int32_t textId, const std::u16string& name) {
  ShowMessage(textId);
  lastMessageArgument = name;
}

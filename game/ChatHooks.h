#pragma once

// The game's side of the battle chat and of leaving online play: the setup's
// slots and the lobby's senders for the chat state, the HUD's chat button,
// the recipients panel put on the stack at battle start, and the steps of the
// way back from online play that belong to the game.
namespace ChatHooks {

void Install();
// At battle start: the chat settings from the current profile, every slot a
// recipient again, and the recipients panel on the stack, hidden.
void StartBattle();

}  // namespace ChatHooks

#pragma once
// The checks the computer-player exports share.
#include <cstdint>

class AIPlayer;
class ScriptArgs;

namespace script_exports {
// A computer player's slot 0..8. Nature's slot (9) is a player that never
// has an AI player: false, nothing reported; any other value is reported.
bool AISlot(ScriptArgs& args, int32_t player);
// The usual checks: a slot 0..8 that is active, a computer player's, and has
// an AI player, which is answered; null otherwise.
AIPlayer* UsualAIPlayer(ScriptArgs& args, int32_t player);
}  // namespace script_exports

#pragma once

class AIPlayer;

// The computer player's routes between regions. Until the planner is built it
// holds no route.
class AIRoutePlanner {
 public:
  bool Init(AIPlayer& owner);
  void Reset();

  AIPlayer* owner = nullptr;
};

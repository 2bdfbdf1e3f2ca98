// The in-game interface in saved games: the scripts' objective tree, the
// hero slots, the countdown timer and the minimap markers.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/Objective.h"
#include "save/SaveGameBlocks.h"

namespace {

// The node's fixed part: text ids, child count, type, location, two flags.
constexpr uint64_t kLeastNodeBytes = 4 + 4 + 4 + 4 + 16 + 1 + 1;
// The mission log shows this many levels of the tree; deeper files are damaged.
constexpr int32_t kMaxObjectiveDepth = 32;
// Slots written today. A record older than version 4 holds five without a count, and the sixth
// then keeps its default of -1.
constexpr uint32_t kSlotCount = 6;
constexpr uint32_t kOldSlotCount = 5;
// The unit types a hero slot can hold.
constexpr int32_t kUnitTypeCount = 85;
// The minimap's marker kinds (points of interest).
constexpr int32_t kMarkerKinds = 5;
// With the four floats and the kind this makes 16 + 4 + 12 = 32 bytes for each marker.
constexpr uint64_t kMarkerPadBytes = 12;

// A tree node in flat form. Links are indices, not pointers, because the list can move while it
// grows; a parent's index is lower than its children's.
struct Node {
  int32_t textId = -1, descriptionId = -1, markerKind = -1;
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t persistent = 0, complete = 0;
  int32_t parent = -1;  // index in the parsed list, -1 for the root
};

// One interface record in memory. The two flags tell whether the record's version carried a timer
// and markers; where it did not, restoring leaves the live ones alone.
struct State {
  std::vector<Node> nodes;  // tree order: a node before its children
  int32_t slots[kSlotCount] = {-1, -1, -1, -1, -1, -1};
  bool hasTimer = false;
  MainHud::Timer timer;
  bool hasMarkers = false;
  HudAlerts::Marker markers[HudAlerts::kMarkers];
};

// Two stages: a parsed state becomes the kept one through KeepParsedState. Parsing again discards
// only the parsed stage, so a failed parse does not disturb a state already kept.
struct Held {
  bool parsed = false, kept = false;
  State parsedState, keptState;
};
Held& H() {
  static Held held;
  return held;
}

bool InterfaceFails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// -1 stands for no marker; the real kinds are 0 to 4.
bool KnownKind(int32_t kind) { return kind == -1 || (kind >= 0 && kind < kMarkerKinds); }

void WriteNodeTail(Z_ByteWriter& out, const Objective& o) {
  out.WriteI32(o.markerKind);
  out.WriteF32s(o.position, 4);
  out.WriteU8(o.persistentUntilComplete ? 1 : 0);
  out.WriteU8(o.complete ? 1 : 0);
}

// The tree in its nested form without recursing: a node's ids and child
// count, its children, then the rest of the node.
void WriteTree(Z_ByteWriter& out, const Objective* root) {
  // Without a root, a default objective with no children is written, so the reader still finds
  // exactly one root node.
  if (!root) {
    const Objective empty;
    out.WriteI32(empty.textId);
    out.WriteI32(empty.descriptionId);
    out.WriteU32(0);
    WriteNodeTail(out, empty);
    return;
  }
  // Each entry pairs a node with the index of its next child to write. For a root R with leaves A
  // and B the output is R's ids and count 2, A's ids, count 0 and tail, the same for B, then R's
  // tail.
  std::vector<std::pair<const Objective*, size_t>> stack{{root, 0}};
  out.WriteI32(root->textId);
  out.WriteI32(root->descriptionId);
  out.WriteU32(static_cast<uint32_t>(root->children.size()));
  while (!stack.empty()) {
    // These are references into the stack's last entry. The index is advanced before push_back,
    // which may move the entries and leave both references dangling; the continue then fetches
    // them afresh.
    auto& [node, next] = stack.back();
    if (next < node->children.size()) {
      const Objective* child = node->children[next++];
      out.WriteI32(child->textId);
      out.WriteI32(child->descriptionId);
      out.WriteU32(static_cast<uint32_t>(child->children.size()));
      stack.push_back({child, 0});
      continue;
    }
    WriteNodeTail(out, *node);
    stack.pop_back();
  }
}

// One node and its children into the list; the depth is bounded, so the
// recursion is too.
bool ParseNode(Z_ByteReader& in, std::vector<Node>& nodes, int32_t parent, int32_t depth) {
  // The root has depth 0, so depths 0 to 31 are accepted and a node at depth 32 fails.
  if (depth >= kMaxObjectiveDepth) return InterfaceFails("the objectives are nested deeper than 32 levels");
  const size_t at = nodes.size();
  nodes.push_back(Node{});
  // The node is reached by index up to the end of the child loop: the recursive calls append to
  // the same vector, and a reference held across them could dangle.
  nodes[at].parent = parent;
  uint32_t children = 0;
  if (!in.ReadI32(nodes[at].textId) || !in.ReadI32(nodes[at].descriptionId) || !in.ReadU32(children)) return false;
  // A node takes at least 34 bytes, so a count of 10 needs 340 bytes left. This stops an absurd
  // count before the loop begins.
  if (!in.CanRead(children, kLeastNodeBytes)) return InterfaceFails("an objective's child count is beyond the bytes left");
  for (uint32_t i = 0; i < children; ++i)
    if (!ParseNode(in, nodes, static_cast<int32_t>(at), depth + 1)) return false;
  // No more nodes are appended in this call, so a reference is usable from here. The tail follows
  // the children, as WriteTree lays it out.
  Node& n = nodes[at];
  if (!in.ReadI32(n.markerKind)) return false;
  for (float& v : n.position) in.ReadF32(v);
  in.ReadU8(n.persistent);
  in.ReadU8(n.complete);
  if (!in.Ok()) return false;
  if (!KnownKind(n.markerKind)) return InterfaceFails("an objective's type is not a marker kind");
  if (!Finite(n.position, 4)) return InterfaceFails("an objective's location is not finite");
  // Any non-zero byte becomes 1.
  n.persistent = n.persistent != 0;
  n.complete = n.complete != 0;
  return true;
}

bool KnownSlot(int32_t type) { return type == -1 || (type >= 0 && type < kUnitTypeCount); }

}  // namespace

void InGameInterface::SaveState(Z_ByteWriter& out) {
  const MainHud* hud = MainHud::Current();
  WriteTree(out, hud ? hud->ObjectiveRoot() : nullptr);
  out.WriteU32(kSlotCount);
  for (uint32_t i = 0; i < kSlotCount; ++i) out.WriteI32(hud ? hud->HeroSlot(int32_t(i)) : -1);
  // The timer as it reads now: the HUD moves its last update on every frame,
  // and the value it shows is what the battle goes on from.
  MainHud::Timer timer = hud ? hud->timer : MainHud::Timer{};
  // Without a game clock the timer's own last update stands in, so the value and its time stamp
  // still belong together.
  const uint32_t now = MainHud::services.gameTime ? MainHud::services.gameTime() : timer.lastUpdate;
  if (hud) timer.remaining = hud->TimerValueAt(now);
  timer.lastUpdate = now;
  out.WriteU32(timer.remaining);
  out.WriteU32(timer.lastUpdate);
  out.WriteU8(timer.running);
  out.WriteU8(timer.paused);
  out.WriteU8(timer.timeLimitMode);
  // The record has no marker count: the number of script markers is fixed, and the reader loops
  // over an array of its own with kMarkers entries.
  for (const HudAlerts::Marker& m : HudAlerts::Global().scriptMarkers) {
    const float position[4] = {m.at.x, m.at.y, m.at.z, 1.0f};
    out.WriteF32s(position, 4);
    out.WriteI32(m.kind);
    out.WriteZeros(kMarkerPadBytes);
  }
}

bool InGameInterface::ParseState(Z_ByteReader& in, uint32_t version) {
  // An earlier parse result is dropped at once, and the new one is published only at the end, so
  // after any failure nothing counts as parsed.
  DiscardParsedState();
  // Older tables leave the word 0: the first form.
  if (version > kStateVersion) return InterfaceFails("the interface record's version is newer than this program's");
  State s;
  if (!ParseNode(in, s.nodes, -1, 0)) return false;
  // Before version 4 the slots follow the tree directly, without a count word.
  if (version < 4) {
    for (uint32_t i = 0; i < kOldSlotCount; ++i) in.ReadI32(s.slots[i]);
  } else {
    uint32_t count = 0;
    if (!in.ReadU32(count) || !in.CanRead(count, 4)) return InterfaceFails("the hero slot count is beyond the bytes left");
    for (uint32_t i = 0; i < count; ++i) {
      int32_t type = -1;
      in.ReadI32(type);
      // Surplus slots must still be read to bring the reader to the timer. With a count of 8,
      // slots 0 to 5 are stored and two are read and dropped; with a count of 4, the last two stay
      // -1.
      if (i < kSlotCount) s.slots[i] = type;
    }
  }
  if (!in.Ok()) return false;
  for (int32_t type : s.slots)
    if (!KnownSlot(type)) return InterfaceFails("a hero slot holds no unit type");
  // The timer exists from version 2 on and the markers from version 3 on.
  if (version > 1) {
    s.hasTimer = true;
    in.ReadU32(s.timer.remaining);
    in.ReadU32(s.timer.lastUpdate);
    in.ReadU8(s.timer.running);
    in.ReadU8(s.timer.paused);
    in.ReadU8(s.timer.timeLimitMode);
    s.timer.running = s.timer.running != 0;
    s.timer.paused = s.timer.paused != 0;
    s.timer.timeLimitMode = s.timer.timeLimitMode != 0;
  }
  if (version >= 3) {
    s.hasMarkers = true;
    for (HudAlerts::Marker& m : s.markers) {
      float position[4] = {};
      for (float& v : position) in.ReadF32(v);
      in.ReadI32(m.kind);
      in.Skip(kMarkerPadBytes);
      if (!in.Ok()) return false;
      if (!KnownKind(m.kind)) return InterfaceFails("a minimap marker's kind is not a marker kind");
      // An unused marker is replaced by a default one before the finite check, so whatever its
      // position bytes hold cannot fail the load.
      if (m.kind == -1) {
        m = HudAlerts::Marker{};
        continue;
      }
      if (!Finite(position, 3)) return InterfaceFails("a minimap marker's position is not finite");
      m.at = HudAlerts::Point{position[0], position[1], position[2]};
    }
  }
  if (!in.Ok()) return false;
  Held& h = H();
  h.parsedState = std::move(s);
  h.parsed = true;
  return true;
}

// Needs a successful ParseState first. The state is moved out and the parsed flag cleared, so a
// second call without a new parse fails.
bool InGameInterface::KeepParsedState() {
  Held& h = H();
  if (!h.parsed) return InterfaceFails("the block was not parsed");
  h.keptState = std::move(h.parsedState);
  h.kept = true;
  h.parsed = false;
  return true;
}

// Returns false if nothing is kept. With no current HUD the objectives, slots and timer are passed
// over, yet the markers are still set, the state is dropped and the result is true.
bool InGameInterface::RestoreKeptState() {
  Held& h = H();
  if (!h.kept) return false;
  const State& s = h.keptState;
  if (MainHud* hud = MainHud::Current()) {
    hud->ClearEntireObjectiveList();
    std::vector<Objective*> made(s.nodes.size(), nullptr);
    for (size_t i = 0; i < s.nodes.size(); ++i) {
      const Node& n = s.nodes[i];
      // The root's values go into the HUD's existing root; other nodes are made under their
      // parent. Tree order guarantees that the parent's entry in the list of made nodes is already
      // filled.
      Objective* o = n.parent < 0 ? hud->ObjectiveRoot() : hud->NewObjectiveNode(made[size_t(n.parent)]);
      made[i] = o;
      o->textId = n.textId;
      o->descriptionId = n.descriptionId;
      o->markerKind = n.markerKind;
      for (int k = 0; k < 4; ++k) o->position[k] = n.position[k];
      o->persistentUntilComplete = n.persistent;
      o->complete = n.complete;
    }
    if (Objective* root = hud->ObjectiveRoot()) root->parent = nullptr;
    for (uint32_t i = 0; i < kSlotCount; ++i) hud->SetHeroSlot(int32_t(i), s.slots[i]);
    if (s.hasTimer) hud->timer = s.timer;
  }
  if (s.hasMarkers)
    for (int32_t i = 0; i < HudAlerts::kMarkers; ++i) HudAlerts::Global().scriptMarkers[i] = s.markers[i];
  DropKeptState();
  return true;
}

void InGameInterface::DiscardParsedState() {
  Held& h = H();
  h.parsed = false;
  h.parsedState = State{};
}

void InGameInterface::DropKeptState() {
  Held& h = H();
  h.kept = false;
  h.keptState = State{};
}

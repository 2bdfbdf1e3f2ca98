/*
 * Records bindings per context id and swaps them into Z_Input as a whole. The add and set calls
 * write to a context's record and install nothing; Activate copies a record into Z_Input, so a
 * change to the live context takes effect after its next Activate. Reset, Push and Pop change the
 * id stack first, then trace, then activate the new top. Everything works on one shared state
 * without locking.
 */
#include "control/InputContextStack.h"

#include <cstdio>
#include <memory>

#include "foundation/Z_ValueList.h"

namespace {

struct InputContext {
  InputContext() {
    keys.Init(16, 16);
    buttons.Init(8, 8);
  }
  Z_Input::CharHandler charHandler = nullptr;
  void* charData = nullptr;
  Z_Input::MouseMoveHandler moveHandler = nullptr;
  void* moveData = nullptr;
  Z_Input::MouseWheelHandler wheelHandler = nullptr;
  void* wheelData = nullptr;
  Z_ValueList<ContextKeyBinding> keys;
  Z_ValueList<ContextMouseBinding> buttons;

  // Returns the record to its starting state but keeps the object, so an emptied context still
  // counts as existing.
  void Empty() {
    charHandler = nullptr, charData = nullptr;
    moveHandler = nullptr, moveData = nullptr;
    wheelHandler = nullptr, wheelData = nullptr;
    keys.Clear();
    buttons.Clear();
  }
};

struct StackState {
  int32_t top = 0;
  // Just the first entry is set to -1, which makes Top report -1 and Depth 0 before the first
  // Reset; the other 31 start as 0, a real context id, and are written by Push before top reaches
  // them.
  int32_t stack[InputContextStack::kStackSize] = {-1};
  // A slot stays null until its id is first used: using id 5 first gives 8 slots, of which one is
  // filled.
  std::vector<std::unique_ptr<InputContext>> contexts;
  uint32_t count = 0;  // highest id used + 1
};

StackState& StackS() {
  static StackState s;
  return s;
}

// Both numbers are passed whatever the format uses, and a surplus one is ignored. The text lives
// in a local buffer, cut at 95 characters, so a hook that keeps it must copy it.
void TraceStack(const char* format, int32_t a, int32_t b) {
  if (!InputContextStack::traceHook) return;
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  InputContextStack::traceHook(text);
}

// The context of id, made (the array grown in steps of 4) when missing.
InputContext* ContextSlot(int32_t id) {
  if (id < 0) return nullptr;
  StackState& s = StackS();
  const uint32_t index = uint32_t(id);
  if (index >= s.contexts.size()) {
    // Rounds up to the next multiple of 4 that holds the index: for 5, (5 / 4 + 1) * 4 = 8.
    const uint32_t size = (index / InputContextStack::kContextGrowth + 1) * InputContextStack::kContextGrowth;
    s.contexts.resize(size);
  }
  if (!s.contexts[index]) s.contexts[index] = std::make_unique<InputContext>();
  if (index >= s.count) s.count = index + 1;
  return s.contexts[index].get();
}

// The context of id when it exists; never makes one.
const InputContext* ExistingContext(int32_t id) {
  const StackState& s = StackS();
  if (id < 0 || uint32_t(id) >= s.count) return nullptr;
  return s.contexts[uint32_t(id)].get();
}

void ClearInstalledHandlers() {
  Z_Input::ClearKeyBindings();
  Z_Input::ClearCharHandler();
  Z_Input::ClearMouseMoveHandler();
  Z_Input::ClearMouseButtonHandlers();
  Z_Input::ClearMouseWheelHandler();
}

}  // namespace

void (*InputContextStack::traceHook)(const char* what) = nullptr;

// The id stack is untouched: Top still names the same context, though nothing is installed until a
// context is activated again.
void InputContextStack::Clear() {
  ClearInstalledHandlers();
  for (auto& c : StackS().contexts)
    if (c) c->Empty();
}

void InputContextStack::ClearContext(int32_t context) {
  if (ExistingContext(context)) ContextSlot(context)->Empty();
}

void InputContextStack::AddKeyBinding(int32_t context, uint32_t key, bool onPress, uint32_t modifierMask,
                                      Z_Input::KeyHandler handler, void* data) {
  // Rejected before ContextSlot runs, so an ignored call makes no context.
  if (!handler || key >= 256) return;
  if (InputContext* c = ContextSlot(context)) c->keys.AddTail(ContextKeyBinding{key, modifierMask, onPress, handler, data});
}

void InputContextStack::AddMouseButtonBinding(int32_t context, int32_t button, int32_t action,
                                              Z_Input::MouseButtonHandler handler, void* data) {
  if (!handler) return;
  if (InputContext* c = ContextSlot(context)) c->buttons.AddTail(ContextMouseBinding{button, action, handler, data});
}

void InputContextStack::SetCharHandler(int32_t context, Z_Input::CharHandler handler, void* data) {
  if (!handler) return;
  if (InputContext* c = ContextSlot(context)) c->charHandler = handler, c->charData = data;
}

void InputContextStack::SetMouseMoveHandler(int32_t context, Z_Input::MouseMoveHandler handler, void* data) {
  if (!handler) return;
  if (InputContext* c = ContextSlot(context)) c->moveHandler = handler, c->moveData = data;
}

void InputContextStack::SetMouseWheelHandler(int32_t context, Z_Input::MouseWheelHandler handler, void* data) {
  if (!handler) return;
  if (InputContext* c = ContextSlot(context)) c->wheelHandler = handler, c->wheelData = data;
}

void InputContextStack::Activate(int32_t context) {
  // Done before the lookup, so that an id without a context still drops the previous one's
  // handlers.
  ClearInstalledHandlers();
  const InputContext* c = ExistingContext(context);
  if (!c) return;
  for (const auto* n = c->keys.Head(); n; n = n->next)
    Z_Input::BindKey(n->value.key, n->value.handler, n->value.data, n->value.onPress, n->value.modifierMask);
  if (c->charHandler) Z_Input::SetCharHandler(c->charHandler, c->charData);
  if (c->moveHandler) Z_Input::SetMouseMoveHandler(c->moveHandler, c->moveData);
  for (const auto* n = c->buttons.Head(); n; n = n->next)
    Z_Input::SetMouseButtonHandler(n->value.button, n->value.handler, n->value.data, n->value.action);
  if (c->wheelHandler) Z_Input::SetMouseWheelHandler(c->wheelHandler, c->wheelData);
}

void InputContextStack::Reset(int32_t context) {
  StackState& s = StackS();
  s.top = 0;
  s.stack[0] = context;
  TraceStack("reset to %d", context, 0);
  Activate(context);
}

// The same id may be pushed again; it takes another entry and needs its own Pop.
bool InputContextStack::Push(int32_t context) {
  StackState& s = StackS();
  // A push onto a full stack would write past it: refused.
  if (s.top + 1 >= kStackSize) {
    TraceStack("push of %d refused: the stack is full (%d entries)", context, kStackSize);
    return false;
  }
  s.stack[++s.top] = context;
  TraceStack("push %d, depth %d", context, s.top + 1);
  Activate(context);
  return true;
}

bool InputContextStack::Pop() {
  StackState& s = StackS();
  // The base stays: popping it would leave no live context.
  if (s.top <= 0) {
    TraceStack("pop refused at the base (%d)", s.stack[0], 0);
    return false;
  }
  --s.top;
  TraceStack("pop to %d, depth %d", s.stack[s.top], s.top + 1);
  // The context is installed from its record as it is now, including bindings added while it was
  // covered.
  Activate(s.stack[s.top]);
  return true;
}

int32_t InputContextStack::Top() { return StackS().stack[StackS().top]; }
int32_t InputContextStack::TopIndex() { return StackS().top; }
int32_t InputContextStack::Below(int32_t n) {
  // With top at 2, Below(1) reads stack[1] and Below(3) gives -1. A negative n would point above
  // the top, so it gives -1 too.
  const int32_t at = StackS().top - n;
  return n >= 0 && at >= 0 ? StackS().stack[at] : -1;
}

bool InputContextStack::HasContext(int32_t context) { return ExistingContext(context) != nullptr; }

std::vector<ContextKeyBinding> InputContextStack::KeyBindings(int32_t context) {
  std::vector<ContextKeyBinding> out;
  if (const InputContext* c = ExistingContext(context))
    for (const auto* n = c->keys.Head(); n; n = n->next) out.push_back(n->value);
  return out;
}

std::vector<ContextMouseBinding> InputContextStack::MouseBindings(int32_t context) {
  std::vector<ContextMouseBinding> out;
  if (const InputContext* c = ExistingContext(context))
    for (const auto* n = c->buttons.Head(); n; n = n->next) out.push_back(n->value);
  return out;
}

bool InputContextStack::HasCharHandler(int32_t context) {
  const InputContext* c = ExistingContext(context);
  return c && c->charHandler;
}
bool InputContextStack::HasMouseMoveHandler(int32_t context) {
  const InputContext* c = ExistingContext(context);
  return c && c->moveHandler;
}
bool InputContextStack::HasMouseWheelHandler(int32_t context) {
  const InputContext* c = ExistingContext(context);
  return c && c->wheelHandler;
}

// Unused ids below the highest count too: using just id 5 gives 6.
uint32_t InputContextStack::ContextCount() { return StackS().count; }

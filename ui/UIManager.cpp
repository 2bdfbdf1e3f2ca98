/*
 * Keeps the stack of interface screens, passes mouse and key events to one of them, and turns what
 * they queue while drawing into a few triangle-list draws. The state sits in two function-local
 * statics, S() for the stack with its hover and capture, B() for the queue, buffers and draw
 * records. A frame updates the screens, lets them queue borrowed item pointers, then
 * FlushQuadBatch copies the items into locked buffers and DrawBatches draws one record per run of
 * equal state. Startup has to come first, and queued items must outlive the flush.
 */
#include "ui/UIManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "effects/EffectSystem.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "ui/FontCache.h"
#include "ui/UICaches.h"
#include "ui/UICursorSpritePool.h"
#include "ui/UIEditBox.h"
#include "ui/UIGlyphQuad.h"
#include "ui/UIGlyphVertices.h"
#include "ui/UIQuadItem.h"
#include "ui/UIScreen.h"

namespace {

// A batch state as one word: the texture, then the three flags.
inline uint64_t StateKey(const UIBatchState& s) {
  // The texture takes bits 0 to 31 and the flags bits 32, 33 and 34, so texture 7 with only
  // translucent set gives 0x100000007. Two states then compare equal with a single integer test.
  return uint64_t(s.texture) | uint64_t(s.translucent) << 32 | uint64_t(s.blend) << 33 | uint64_t(s.extra) << 34;
}

// A glyph's quad as its WriteVertices writes it.
inline void WriteGlyphQuad(const UIGlyphQuad& q, UIQuadVertex* vertices, uint16_t* indices, uint16_t b) {
  ui_glyph_vertices::WriteVertices(q, vertices);
  ui_glyph_vertices::WriteIndices(indices, b);
}

using StackNode = UIManager::StackNode;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;
constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kAddressClamp = 3;
// How many queued items ahead a flush asks for.
constexpr size_t kPrefetchAhead = 64;
// The interface's 3D views: position, normal, colour and one texture set;
// meshes up to 2000 vertices; ten queued items.
constexpr Z_RenderContext::Settings kContextSettings{0x152, 2000, 10};

// Everything the batch needs between frames. The queue borrows its items. Each record sits on the
// free list until OpenRecord moves it to used, and comes back through DrawBatches or DropRecords.
struct BatchState {
  HZVERTEXBUFFER vertexBuffer = 0;
  HZINDEXBUFFER indexBuffer = 0;
  HZMATERIAL material = 0;
  std::vector<const UIBatchItem*> queue;
  UIManager::BatchRecord records[UIManager::kBatchRecords];
  Z_List<UIManager::BatchRecord> free;
  Z_List<UIManager::BatchRecord> used;
  int32_t source[4] = {};
  int32_t target[4] = {};
  bool listsReady = false;
  Z_RenderContext context;
  Z_Random renderRandom, gameRandom;
};

BatchState& B() {
  // Built on the first call, so use from another file's static initialisation does not depend on
  // the order in which files are initialised.
  static BatchState state;
  return state;
}

void ResetRecords() {
  BatchState& b = B();
  b.free.Init(UIManager::kBatchRecords, 0);
  b.used.Init(UIManager::kBatchRecords, 0);
  for (UIManager::BatchRecord& r : b.records) b.free.Add(&r);
  b.listsReady = true;
}

// Both buffers locked from the start with their contents discarded; false
// (and nothing left locked) when either lock fails.
struct Locked {
  UIQuadVertex* vertices = nullptr;
  uint16_t* indices = nullptr;
};

// The result is cleared first, so after a failure both pointers are null; FlushQuadBatch relies on
// that to tell a lost lock from a held one. Since a lock discards the old contents, everything
// written before must have been drawn already, and writing starts again at vertex 0 and index 0.
bool LockBoth(Locked& out) {
  BatchState& b = B();
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(b.vertexBuffer);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(b.indexBuffer);
  out = Locked{};
  if (!vb || !ib) return false;
  out.vertices = static_cast<UIQuadVertex*>(vb->Lock(kLockDiscard, 0, UIManager::kVertexCapacity));
  if (!out.vertices) return false;
  out.indices = ib->Lock(kLockDiscard, 0, UIManager::kIndexCapacity);
  if (!out.indices) {
    // The vertex buffer was locked a moment ago and the caller will not unlock after a failure, so
    // it is released here.
    vb->Unlock();
    out.vertices = nullptr;
    return false;
  }
  return true;
}

// Finds the buffers by handle and leaves the caller's Locked untouched. Its pointers must not be
// written through again until LockBoth has refilled them.
void UnlockBoth() {
  BatchState& b = B();
  if (Z_VertexBuffer* vb = Z_VertexBufferManager::Get(b.vertexBuffer)) vb->Unlock();
  if (Z_IndexBuffer* ib = Z_IndexBufferManager::Get(b.indexBuffer)) ib->Unlock();
}

// Every record written so far goes back unused.
void DropRecords() {
  BatchState& b = B();
  while (UIManager::BatchRecord* r = b.used.RemoveHead()) b.free.Add(r);
}

// Starts a run at firstIndex with no triangles yet; the caller adds them as it writes. The state's
// translucent, blend and extra become the record's alpha blend, alpha test and z-buffer flags, in
// that order. Null means that all 512 records are in use.
UIManager::BatchRecord* OpenRecord(const UIBatchState& s, uint32_t firstIndex) {
  BatchState& b = B();
  UIManager::BatchRecord* r = b.free.RemoveHead();
  if (!r) return nullptr;
  *r = UIManager::BatchRecord{s.texture, s.translucent, s.blend, s.extra, firstIndex, 0};
  b.used.Add(r);
  return r;
}

// Borrowed screen pointers: the head of the list is the top of the stack. Hover and capture must
// not outlive their screen, which is why each removal path clears them.
struct StackState {
  Z_List<UIScreen> stack;
  UIScreen* hover = nullptr;
  UIScreen* capture = nullptr;
  bool ready = false;
  StackState() { stack.Init(16, 16); }
};

StackState& S() {
  static StackState state;
  return state;
}

// Screens a walk visits, taken before it calls any of them: what they do to
// the stack cannot pull the walk's nodes away under it.
using Snapshot = std::vector<UIScreen*>;

// One entry per node, so a screen pushed twice is visited twice. An entry may have left the stack
// by the time its turn comes, so callers check IsScreenShown before they touch it.
void TakeSnapshot(Snapshot& out, bool topDown) {
  Z_List<UIScreen>& stack = S().stack;
  out.clear();
  out.reserve(stack.Count());
  if (topDown)
    for (StackNode* n = stack.Head(); n; n = n->next) out.push_back(n->value);
  else
    for (StackNode* n = stack.Tail(); n; n = n->prev) out.push_back(n->value);
}

// A screen that leaves the stack takes the hover and the capture with it.
void DropHoverAndCapture(UIScreen* screen) {
  StackState& s = S();
  if (s.hover == screen) s.hover = nullptr;
  if (s.capture == screen) s.capture = nullptr;
}

bool AcceptsInput(const UIScreen* screen) { return screen && screen->IsInputEnabled() && !screen->IsInputBlocked(); }

// Pixels to fractions of the render size, the sign kept; false (the event
// dropped) while the size is 0.
bool ToFractions(int32_t x, int32_t y, float& fx, float& fy) {
  // At a width of 800, x = 400 gives 0.5 and x = -80 gives -0.1. Results outside 0 to 1 are passed
  // on, since a capturing screen also follows the pointer outside the render area.
  int width = 0, height = 0;
  Z_Rasterizer::GetScreenSize(width, height);
  if (width <= 0 || height <= 0) return false;
  fx = float(x) / float(width);
  fy = float(y) / float(height);
  return true;
}

using MouseOp = void (UIScreen::*)(float, float, uint32_t);

// The target is chosen first and asked whether it takes input afterwards. A topmost screen with
// its input disabled or blocked therefore swallows the event; it does not fall through to the
// screen below.
void RouteMouse(int32_t x, int32_t y, uint32_t modifiers, MouseOp op) {
  float fx = 0.0f, fy = 0.0f;
  if (!ToFractions(x, y, fx, fy)) return;
  UIScreen* target = UIManager::ScreenAt(fx, fy);
  if (AcceptsInput(target)) (target->*op)(fx, fy, modifiers);
}

// Args is deduced from the handler and from the values together, so both must agree exactly: a
// handler taking uint32_t cannot be given an int32_t. With no values the pack is empty, as for
// KeyEnterUp.
template <typename... Args>
void RouteKey(void (UIScreen::*op)(Args...), Args... args) {
  UIScreen* target = UIManager::KeyTargetScreen();
  if (AcceptsInput(target)) (target->*op)(args...);
}

EffectSystem& UIEffects() {
  static EffectSystem system;
  return system;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and the screen stack

bool UIManager::Startup(const uint32_t archives[7]) {
  // Stops at the first failure and leaves the earlier steps in place. Starting twice without a
  // Shutdown between ends in false at the latest at InitScreenStack, which refuses a stack that is
  // ready.
  if (!InitRendering(archives)) return false;
  if (!UICursorSpritePool::Instance().Init()) return false;
  FontCache::Instance().CreatePool();
  return InitScreenStack();
}

void UIManager::Shutdown() {
  // Startup's order backwards, with the effects destroyed just before the rendering goes.
  ShutdownScreenStack();
  FontCache::Instance().Clear();
  UICursorSpritePool::Instance().Shutdown();
  UIEffects().DestroyAll();
  ReleaseRendering();
}

bool UIManager::InitScreenStack() {
  StackState& s = S();
  if (s.ready) return false;
  // Screens pushed before this point are dropped without an OnHide, so pushing belongs after
  // start-up.
  ClearScreenStack();
  UICaches::CreateScreenPool();
  s.ready = true;
  return true;
}

void UIManager::ClearScreenStack() {
  StackState& s = S();
  s.stack.RemoveAll();
  s.hover = s.capture = nullptr;
}

void UIManager::ShutdownScreenStack() {
  StackState& s = S();
  if (!s.ready) return;
  ClearScreenStack();
  UICaches::ClearScreenPool();
  s.ready = false;
}

bool UIManager::IsScreenStackReady() { return S().ready; }

void UIManager::ReleaseMeshes() {
  // Cached meshes are not read again on their next use here, so their data
  // stays; their buffers are written again for the new device state.
  B().context.MeshCache().RefreshMeshBuffers();
}

void UIManager::ResizeScreens() {
  ReleaseMeshes();
  Snapshot screens;
  // From the bottom up. A resize handler may take other screens off the stack, hence the check
  // before each call.
  TakeSnapshot(screens, false);
  for (UIScreen* screen : screens)
    if (IsScreenShown(screen)) screen->OnScreenResize();
}

UIManager::StackNode* UIManager::PushScreen(UIScreen* screen) {
  if (!screen) return nullptr;
  // Creation comes before the push and OnShow after it, so the screen is complete when it enters
  // the stack and already counts as shown inside its own OnShow.
  screen->EnsureCreated();
  StackNode* node = S().stack.PushFront(screen);
  if (node) screen->OnShow();
  return node;
}

UIScreen* UIManager::PopScreen() {
  // The node goes before OnHide runs, unlike in RemoveScreenNode and RemoveScreen, where the
  // screen is still on the stack during the call.
  UIScreen* screen = S().stack.RemoveHead();
  if (!screen) return nullptr;
  screen->OnHide();
  // Done after OnHide, so that a capture the screen takes while hiding is dropped as well.
  DropHoverAndCapture(screen);
  return screen;
}

bool UIManager::RemoveScreenNode(StackNode* node) {
  // The node is treated as a handle that may have gone stale; if it no longer resolves to a
  // screen, nothing is called and the result is false.
  UIScreen* screen = S().stack.ResolveHandle(node);
  if (!screen) return false;
  screen->OnHide();
  DropHoverAndCapture(screen);
  // OnHide may have changed the stack: the node goes only if it still holds the screen.
  if (S().stack.ResolveHandle(node) == screen) S().stack.Remove(node);
  return true;
}

void UIManager::RemoveScreen(UIScreen* screen) {
  if (!screen) return;
  screen->OnHide();
  DropHoverAndCapture(screen);
  // Takes away one node only. A screen pushed twice stays on the stack once more, although its
  // hover and capture are already gone. The node is looked up after OnHide, because OnHide may
  // have changed the stack.
  S().stack.Remove(S().stack.FindNode(screen));
}

UIScreen* UIManager::GetTopScreen() {
  StackNode* top = S().stack.Head();
  return top ? top->value : nullptr;
}

// Shown means on the stack: a hidden or fully covered screen counts too.
bool UIManager::IsScreenShown(const UIScreen* screen) { return screen && S().stack.FindNode(screen) != nullptr; }

void UIManager::ForgetScreen(const UIScreen* screen) {
  // One node goes per turn, so a screen pushed three times takes three turns. No method of the
  // screen is called, which suits a screen that is being destroyed.
  StackState& s = S();
  while (StackNode* n = s.stack.FindNode(screen)) s.stack.Remove(n);
  if (s.hover == screen) s.hover = nullptr;
  if (s.capture == screen) s.capture = nullptr;
}

uint32_t UIManager::ScreenCount() { return S().stack.Count(); }

namespace {
uint32_t gEffectsTime = 0;  // the time the interface's particles were last updated for
bool gScreensUpdated = false;  // UpdateScreens ran since the last DrawFrame
bool gOwnEffectView = false;

// The interface's own view and projection for the span of one effect step
// (its update culls by the view, its draw faces the particles to it).
class OwnViewScope {
 public:
  // The switch is copied once. Even if UseOwnEffectView is called while the scope is open, the
  // destructor restores exactly when the constructor has saved.
  OwnViewScope() : on_(gOwnEffectView) {
    if (!on_) return;
    Z_Rasterizer::GetViewParameters(eye_, target_, up_);
    projection_ = Z_Rasterizer::GetProjectionParameters();
    orthographic_ = Z_Rasterizer::IsOrthographic();
    Z_ProjectionParameters own;
    own.fieldOfView = 1.5707964f;  // a quarter turn: the plane one unit away spans -1..1
    own.aspect = 1.0f;
    own.nearPlane = 0.05f;
    own.farPlane = 10.0f;
    Z_Rasterizer::SetProjectionMatrix(own);
    Z_Rasterizer::SetViewMatrix({0.0f, -1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
  }
  ~OwnViewScope() {
    if (!on_) return;
    // The saved parameters do not tell which kind of projection they belong to, so the flag read
    // along with them picks the setter.
    if (orthographic_) Z_Rasterizer::SetOrthographicProjection(projection_);
    else Z_Rasterizer::SetProjectionMatrix(projection_);
    Z_Rasterizer::SetViewMatrix(eye_, target_, up_);
  }
  // A copy would restore the view a second time when it ends.
  OwnViewScope(const OwnViewScope&) = delete;
  OwnViewScope& operator=(const OwnViewScope&) = delete;

 private:
  bool on_;
  bool orthographic_ = false;
  Z_Vector eye_, target_, up_;
  Z_ProjectionParameters projection_;
};
}  // namespace

void UIManager::UpdateScreens(uint32_t now) {
  gScreensUpdated = true;
  // Kept for DrawEffects, so the particles are drawn for the same time they were updated for.
  gEffectsTime = now;
  {
    // The inner block ends the scope before any screen is updated, so screens see the caller's
    // view and projection.
    OwnViewScope view;
    UIEffects().Update(now);
  }
  Snapshot screens;
  TakeSnapshot(screens, true);
  for (UIScreen* screen : screens)
    if (IsScreenShown(screen)) screen->Update(now);
}

void UIManager::DrawModelViewMembers() {
  // Each screen's members go into its model views' textures, which sets
  // the viewport to the texture's rectangle: the screens get theirs back.
  const Z_Viewport viewport = Z_Rasterizer::GetViewport();
  Snapshot screens;
  TakeSnapshot(screens, false);
  for (UIScreen* screen : screens)
    if (IsScreenShown(screen)) screen->DrawModelViewMembers();
  Z_Rasterizer::SetViewport(viewport);
}

void UIManager::DrawScreens(uint32_t pass) {
  Snapshot screens;
  TakeSnapshot(screens, false);
  for (UIScreen* screen : screens) {
    if (!IsScreenShown(screen)) continue;
    // Pass 1 followed by pass 2 draws the same screens as pass 0, but with the overlays after all
    // the others, wherever they stand in the stack.
    if ((pass == 1 && screen->IsOverlay()) || (pass == 2 && !screen->IsOverlay())) continue;
    screen->Draw(false);
  }
}

void UIManager::DrawFrame(uint32_t now, void (*queueOver)()) {
  // When UpdateScreens already ran for this frame, now goes unused and the effects keep the time
  // of that earlier update.
  if (!gScreensUpdated) UpdateScreens(now);
  gScreensUpdated = false;
  DrawModelViewMembers();
  DrawScreens(0);
  if (queueOver) queueOver();
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  // DrawBatches switches blending on and off per record but sets no modes, so they have to be in
  // place before the flush.
  Z_Rasterizer::SetBlendModes(kBlendSourceAlpha, kBlendInverseSourceAlpha);
  FlushQuadBatch(false);
  // After the flush, so the particles lie over the 2D widgets. Blending is on here because
  // DrawBatches puts back the setting it found.
  DrawEffects();
  Z_Rasterizer::EnableAlphaBlend(blend);
}

// ---------------------------------------------------------------------------
// Routing

UIScreen* UIManager::ScreenAt(float x, float y) {
  StackState& s = S();
  // The capture screen wins without a look at the point or at its visibility, so a drag goes on
  // when the pointer leaves the screen.
  if (s.capture) return s.capture;
  for (StackNode* n = s.stack.Head(); n; n = n->next) {
    UIScreen* screen = n->value;
    if (screen->IsInteractive() && !screen->IsHidden() && screen->ContainsPoint(x, y)) return screen;
  }
  return nullptr;
}

UIScreen* UIManager::ScreenAtPixel(int32_t x, int32_t y) {
  float fx = 0.0f, fy = 0.0f;
  return ToFractions(x, y, fx, fy) ? ScreenAt(fx, fy) : nullptr;
}

UIScreen* UIManager::KeyTargetScreen() {
  StackState& s = S();
  if (s.capture) return s.capture;
  for (StackNode* n = s.stack.Head(); n; n = n->next)
    if (n->value->IsInteractive() && !n->value->IsHidden()) return n->value;
  return nullptr;
}

void UIManager::SetCaptureScreen(UIScreen* screen) { S().capture = screen; }
UIScreen* UIManager::GetCaptureScreen() { return S().capture; }
UIScreen* UIManager::GetHoverScreen() { return S().hover; }

void UIManager::LButtonDown(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnLButtonDown); }
void UIManager::LButtonUp(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnLButtonUp); }
void UIManager::LDoubleClick(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnLDoubleClick); }
void UIManager::RButtonDown(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnRButtonDown); }
void UIManager::RButtonUp(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnRButtonUp); }
void UIManager::RDoubleClick(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnRDoubleClick); }
void UIManager::MButtonDown(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnMButtonDown); }
void UIManager::MButtonUp(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnMButtonUp); }
void UIManager::MDoubleClick(int32_t x, int32_t y, uint32_t m) { RouteMouse(x, y, m, &UIScreen::OnMDoubleClick); }

void UIManager::MouseMove(int32_t x, int32_t y, uint32_t modifiers) {
  float fx = 0.0f, fy = 0.0f;
  if (!ToFractions(x, y, fx, fy)) return;
  StackState& s = S();
  UIScreen* target = ScreenAt(fx, fy);
  // Also runs when the pointer is over no screen at all. The hover is cleared before the call, so
  // OnMouseLeave never sees the screen it is leaving as the hover screen.
  if (s.hover && s.hover != target) {
    UIScreen* left = s.hover;
    s.hover = nullptr;
    left->OnMouseLeave();
    // Leaving may have taken the target off the stack.
    if (target && !IsScreenShown(target)) return;
  }
  // A target that refuses input is not made the hover screen and gets no move.
  if (!AcceptsInput(target)) return;
  s.hover = target;
  target->OnMouseMove(fx, fy, modifiers);
}

void UIManager::MouseWheel(int32_t delta) { RouteKey(&UIScreen::OnMouseWheel, delta); }
void UIManager::Char(uint32_t character) { RouteKey(&UIScreen::OnChar, character); }
void UIManager::KeyBackspace(uint32_t m) { RouteKey(&UIScreen::OnKeyBackspace, m); }
void UIManager::KeyDelete(uint32_t m) { RouteKey(&UIScreen::OnKeyDelete, m); }
void UIManager::KeyHome(uint32_t m) { RouteKey(&UIScreen::OnKeyHome, m); }
void UIManager::KeyEnd(uint32_t m) { RouteKey(&UIScreen::OnKeyEnd, m); }
void UIManager::KeyInsert(uint32_t m) { RouteKey(&UIScreen::OnKeyInsert, m); }
void UIManager::KeyEnter(uint32_t m) { RouteKey(&UIScreen::OnKeyEnter, m); }
void UIManager::KeyEnterUp() { RouteKey(&UIScreen::OnKeyEnterUp); }
void UIManager::KeyEscape(uint32_t m) { RouteKey(&UIScreen::OnKeyEscape, m); }
void UIManager::KeyTab(uint32_t m) { RouteKey(&UIScreen::OnKeyTab, m); }
void UIManager::KeyLeft(uint32_t m) { RouteKey(&UIScreen::OnKeyLeft, m); }
void UIManager::KeyRight(uint32_t m) { RouteKey(&UIScreen::OnKeyRight, m); }
void UIManager::KeyUp(uint32_t m) { RouteKey(&UIScreen::OnKeyUp, m); }
void UIManager::KeyDown(uint32_t m) { RouteKey(&UIScreen::OnKeyDown, m); }
void UIManager::Cut() { RouteKey(&UIScreen::OnCut); }
void UIManager::Copy() { RouteKey(&UIScreen::OnCopy); }
void UIManager::Paste() { RouteKey(&UIScreen::OnPaste); }
void UIManager::SelectAll() { RouteKey(&UIScreen::OnSelectAll); }

void UIManager::SetImeComposing(bool composing) {
  UIScreen* target = KeyTargetScreen();
  UIWidget* w = target ? target->GetFocusControl() : nullptr;
  // The type is tested before the cast, since the focus can be on any kind of widget. Unlike the
  // key events, this reaches the edit box even while its screen blocks input.
  if (w && w->GetType() == kWidgetEditBox) static_cast<UIEditBox*>(w)->imeComposing = composing;
}

// ---------------------------------------------------------------------------
// Effects and the batch

EffectSystem& UIManager::Effects() { return UIEffects(); }

// The one place the interface draws its particles, after its flush.
void UIManager::DrawEffects() {
  OwnViewScope view;
  UIEffects().Draw(gEffectsTime);
}

void UIManager::UseOwnEffectView(bool on) { gOwnEffectView = on; }

Z_RenderContext& UIManager::RenderContext() { return B().context; }

void UIManager::FlushRenderContext() { B().context.Flush(); }

bool UIManager::InitRendering(const uint32_t archives[7]) {
  // Makes a repeated call start from nothing. If a later step fails, what was made stays until the
  // next ReleaseRendering, which copes with a partial set because it tests each handle.
  ReleaseRendering();
  BatchState& b = B();
  Z_RenderContext::Archives set;
  for (int i = 0; i < 7; ++i) set.handles[i] = archives[i];
  if (!b.context.Init(kContextSettings, set, &b.renderRandom, &b.gameRandom, false)) return false;
  b.vertexBuffer = Z_VertexBufferManager::CreateDynamic(kVertexFormat, sizeof(UIQuadVertex), kVertexCapacity, true);
  b.indexBuffer = Z_IndexBufferManager::CreateIndexBuffer(kIndexCapacity, true);
  b.material = Z_MaterialManager::CreateMaterial();
  b.queue.reserve(4096);
  return b.vertexBuffer && b.indexBuffer && b.material;
}

void UIManager::ReleaseRendering() {
  BatchState& b = B();
  if (b.vertexBuffer) Z_VertexBufferManager::DeleteVertexBuffer(b.vertexBuffer);
  if (b.indexBuffer) Z_IndexBufferManager::DeleteIndexBuffer(b.indexBuffer);
  if (b.material) Z_MaterialManager::DeleteMaterial(b.material);
  b.vertexBuffer = 0;
  b.indexBuffer = 0;
  b.material = 0;
  b.context.Reset();
  b.queue.clear();
  // Puts all records back on the free list; the queue was emptied above, so nothing is left that
  // refers to the old buffers.
  ResetRecords();
}

void UIManager::QueueBatchItem(const UIBatchItem* item) {
  if (item) B().queue.push_back(item);
}

void UIManager::QueueBatchItems(const UIBatchItem* const* items, uint32_t count) {
  if (!items || count == 0) return;
  std::vector<const UIBatchItem*>& queue = B().queue;
  const size_t start = queue.size();
  queue.insert(queue.end(), items, items + count);
  // Nulls are squeezed out of the new part only: with 3 items queued, adding A, null, B leaves 5.
  // The flush calls every queued item without testing it, so no null may stay.
  queue.erase(std::remove(queue.begin() + std::ptrdiff_t(start), queue.end(), nullptr), queue.end());
}

void UIManager::SetMappedSourceRect(const int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) B().source[i] = rect[i];
}

void UIManager::SetMappedTargetRect(const int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) B().target[i] = rect[i];
}

uint32_t UIManager::QueuedItemCount() { return uint32_t(B().queue.size()); }

const UIBatchItem* UIManager::QueuedItem(uint32_t i) { return i < B().queue.size() ? B().queue[i] : nullptr; }

uint32_t UIManager::FreeBatchRecordCount() {
  if (!B().listsReady) ResetRecords();
  return B().free.Count();
}

void UIManager::FlushQuadBatch(bool mapped) {
  BatchState& b = B();
  if (!b.listsReady) ResetRecords();
  // Positions are divided by the source rectangle's size: an empty one maps nothing.
  if (b.queue.empty() || (mapped && (b.source[2] == b.source[0] || b.source[3] == b.source[1]))) {
    // The queue is emptied even when nothing is drawn, because the items are promised to live only
    // until this flush.
    b.queue.clear();
    return;
  }
  Locked lock;
  // Without buffers this flush draws nothing, and the items are dropped rather than kept for a
  // later one.
  if (!LockBoth(lock)) {
    b.queue.clear();
    DropRecords();
    return;
  }
  uint32_t vertexCount = 0, indexCount = 0;
  BatchRecord* record = nullptr;
  // The current record's state as one word, kept in a register: comparing
  // the state's fields through memory stalled every item on the byte stores
  // that had just built it.
  uint64_t current = 0;
  const size_t queued = b.queue.size();
  for (size_t k = 0; k < queued; ++k) {
    const UIBatchItem* item = b.queue[k];
    // Items were queued while their owners were laid out, long enough ago to
    // have left the cache: ask for the ones a few places on before they are
    // needed (a quad's state and vertices lie in its first two lines).
    if (k + kPrefetchAhead < queued) {
      const char* ahead = reinterpret_cast<const char*>(b.queue[k + kPrefetchAhead]);
      __builtin_prefetch(ahead);
      // A prefetch is only a hint and does not fault, so the same distances serve items smaller
      // than a UIQuadItem.
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + sizeof(UIQuadItem) - 1);
    }
    // Glyph quads have a fixed shape of 4 vertices, 6 indices and 2 triangles, so their counts and
    // state are taken without asking the item.
    const UIGlyphQuad* glyph = item->IsGlyphQuad() ? static_cast<const UIGlyphQuad*>(item) : nullptr;
    const UIBatchState state = glyph ? UIGlyphQuad::StateFor(glyph->texture) : item->GetBatchState();
    const uint64_t key = StateKey(state);
    uint32_t v = 4, i = 6, t = 2;
    if (!glyph) v = item->GetVertexCount(), i = item->GetIndexCount(), t = item->GetPrimitiveCount();
    bool opened = false;
    // True for the first item only. If records were left in use from before, they are drawn first
    // to free some.
    if (!record) {
      if (b.free.IsEmpty()) {
        UnlockBoth();
        DrawBatches();
        if (!LockBoth(lock)) break;
        vertexCount = indexCount = 0;
      }
      current = key;
      record = OpenRecord(state, indexCount);
      if (!record) break;
      opened = true;
    }
    // The test is >=, so a fill holds 511 quads: at 2044 vertices and 3066 indices the next quad
    // would reach 2048 and 3072 and goes into a fresh fill. The item is then written without
    // another test, so a single item must fit into empty buffers.
    if (vertexCount + v >= kVertexCapacity || indexCount + i >= kIndexCapacity) {
      UnlockBoth();
      DrawBatches();
      if (!LockBoth(lock)) {
        record = nullptr;
        break;
      }
      vertexCount = indexCount = 0;
      current = key;
      // DrawBatches has returned every record and the new lock starts at index 0, so the run
      // begins anew even if the state has not changed.
      record = OpenRecord(state, 0);
      if (!record) break;
      opened = true;
    }
    // A new state closes the run. Three quads of texture A and then two of B give a record with 6
    // triangles from index 0 and one with 4 triangles from index 18.
    if (key != current && !opened) {
      record = OpenRecord(state, indexCount);
      // With no record left the loop ends: what is written is still drawn, the remaining items are
      // dropped. Quads alone cannot get here, since the 511 of one fill need at most 511 records.
      if (!record) break;
      current = key;
    }
    // Mapping is tested before the glyph shortcut, because the shortcut writes unmapped positions.
    // The base vertex stays below 2048 and so fits into 16 bits.
    if (mapped) item->WriteVerticesMapped(lock.vertices + vertexCount, lock.indices + indexCount, uint16_t(vertexCount),
                                          b.source, b.target);
    else if (glyph) WriteGlyphQuad(*glyph, lock.vertices + vertexCount, lock.indices + indexCount,
                                   uint16_t(vertexCount));
    else item->WriteVertices(lock.vertices + vertexCount, lock.indices + indexCount, uint16_t(vertexCount));
    record->triangleCount += t;
    vertexCount += v;
    indexCount += i;
    if (!glyph || mapped) continue;
    // The glyphs that follow in the same state go into the same record while
    // the lock has room for them: the steps above would find nothing to do
    // for any of them.
    uint32_t triangles = 0;
    // The same limits as above, turned round. The loop stops before the first item that does not
    // fit, is no glyph or has another state, and leaves it to the full steps.
    while (k + 1 < queued && vertexCount + 4 < kVertexCapacity && indexCount + 6 < kIndexCapacity) {
      const UIBatchItem* next = b.queue[k + 1];
      if (!next->IsGlyphQuad()) break;
      const UIGlyphQuad* g = static_cast<const UIGlyphQuad*>(next);
      if (StateKey(UIGlyphQuad::StateFor(g->texture)) != current) break;
      // Moves the outer index along, so the outer loop goes on behind the last glyph written here.
      ++k;
      if (k + kPrefetchAhead < queued) {
        const char* ahead = reinterpret_cast<const char*>(b.queue[k + kPrefetchAhead]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(UIGlyphQuad) - 1);
      }
      WriteGlyphQuad(*g, lock.vertices + vertexCount, lock.indices + indexCount, uint16_t(vertexCount));
      triangles += 2;
      vertexCount += 4;
      indexCount += 6;
    }
    record->triangleCount += triangles;
  }
  // The vertices have been copied, so the items are no longer needed for the draw below.
  b.queue.clear();
  if (!lock.vertices) {
    // A lock failed on the way: what was written before it was drawn.
    DropRecords();
    return;
  }
  // The buffers must be unlocked before they are drawn from. This draws the last, usually partial,
  // fill.
  UnlockBoth();
  DrawBatches();
}

void UIManager::DrawBatches() {
  BatchState& b = B();
  if (!b.listsReady) ResetRecords();
  Z_Material* m = Z_MaterialManager::GetMaterial(b.material);
  if (!m || !b.vertexBuffer || !b.indexBuffer) {
    // Nothing can be drawn, but the records still go back; otherwise they would run out for later
    // flushes.
    DropRecords();
    return;
  }
  // Each setter returns the previous value; all four are put back at the end, because the records
  // change them at will.
  const bool zBuffer = Z_Rasterizer::EnableZBuffer(false);
  const bool blend = Z_Rasterizer::EnableAlphaBlend(false);
  const bool test = Z_Rasterizer::EnableAlphaTest(true);
  const float reference = Z_Rasterizer::SetAlphaTestCompareValue(0.01f);
  m->SetAsCurrentMaterial();
  // Takes effect from the next time the material is made current.
  m->samplers[0].addressU = kAddressClamp;
  m->samplers[0].addressV = kAddressClamp;
  // Takes the records in the order they were opened, so later items cover earlier ones. Sorting by
  // texture would save switches but change what lies on top.
  while (BatchRecord* r = b.used.RemoveHead()) {
    Z_Rasterizer::EnableAlphaBlend(r->alphaBlend);
    Z_Rasterizer::EnableAlphaTest(r->alphaTest);
    Z_Rasterizer::EnableZBuffer(r->zBuffer);
    // The material keeps its texture from record to record and from flush to flush, so neighbours
    // that differ only in their flags cost no texture switch.
    if (m->samplers[0].texture != r->texture) {
      m->samplers[0].texture = r->texture;
      m->SetAsCurrentMaterialTextureOnly(0);
    }
    Z_Rasterizer::DrawTriangleListFromBuffers(b.vertexBuffer, b.indexBuffer, r->firstIndex, r->triangleCount);
    b.free.Add(r);
  }
  Z_Rasterizer::EnableZBuffer(zBuffer);
  Z_Rasterizer::EnableAlphaBlend(blend);
  Z_Rasterizer::EnableAlphaTest(test);
  Z_Rasterizer::SetAlphaTestCompareValue(reference);
}

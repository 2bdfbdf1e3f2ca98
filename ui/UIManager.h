#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "ui/UIBatchItem.h"

class EffectSystem;
class UIScreen;
class Z_RenderContext;

// The interface's global state, from start-up to shutdown.
// The screen stack: screens are shown from their push to their removal, are
// updated from the top down and drawn from the bottom up. Mouse and keys go
// to one screen: the capture screen while one is set, else the topmost
// interactive, visible screen (that holds the point, for the mouse).
// The 2D drawing: widgets queue quads on one batch while they draw, and one
// flush per frame writes them into a dynamic vertex and index buffer and
// draws each run of items that share a texture and three render flags with
// one call, in queue order.
class UIManager {
 public:
  using StackNode = Z_List<UIScreen>::Node;

  static constexpr uint32_t kBatchRecords = 512;
  static constexpr uint32_t kVertexCapacity = 2048;
  static constexpr uint32_t kIndexCapacity = 3072;
  // Pre-transformed position, colour, one texture coordinate pair.
  static constexpr uint32_t kVertexFormat = 0x144;

  // One draw: a texture, the alpha blend, alpha test and z-buffer flags and
  // the triangles from firstIndex on.
  struct BatchRecord {
    HZTEXTURE texture = 0;
    bool alphaBlend = false, alphaTest = false, zBuffer = false;
    uint32_t firstIndex = 0;
    uint32_t triangleCount = 0;
  };

  // Rendering, the cursor sprites and the font pool, then the screen stack
  // with the screen definitions' pool; false at the first that fails.
  static bool Startup(const uint32_t archives[7]);
  static void Shutdown();
  // False when the stack is ready already.
  static bool InitScreenStack();
  // Empties the stack without telling the screens; no hover, no capture.
  static void ClearScreenStack();
  static void ShutdownScreenStack();
  static bool IsScreenStackReady();
  // After the render size changed: the interface's meshes go, then every
  // stacked screen lays itself out again.
  static void ReleaseMeshes();
  static void ResizeScreens();

  // The screen stack. A screen may be pushed more than once; each push
  // tells it OnShow, each removal OnHide.
  static StackNode* PushScreen(UIScreen* screen);
  static UIScreen* PopScreen();
  static bool RemoveScreenNode(StackNode* node);
  // OnHide runs even when the screen is not on the stack.
  static void RemoveScreen(UIScreen* screen);
  static UIScreen* GetTopScreen();
  static bool IsScreenShown(const UIScreen* screen);
  // Every node of a screen that is going away, untold; hover and capture too.
  static void ForgetScreen(const UIScreen* screen);
  static uint32_t ScreenCount();
  // The interface's effects, then every screen from the top down (hidden
  // ones too). Screens may push or pop screens from their Update: the walk
  // goes over the stack as it was and skips screens that have left it.
  static void UpdateScreens(uint32_t now);
  // Pass 0 draws every screen, 1 those that are no overlay, 2 the overlays;
  // from the bottom up, hidden widgets left out.
  static void DrawScreens(uint32_t pass);
  // The members of every shown screen's model views, into the views'
  // render textures (before the screens draw, so the models show them).
  static void DrawModelViewMembers();
  // The frame's interface: update (unless UpdateScreens already ran since
  // the last draw: the battle's interface updates its screens early in the
  // frame), the model views' members, draw, blend, flush, then the effects.
  // queueOver queues what stands over every screen (a pointer) into the same
  // flush.
  static void DrawFrame(uint32_t now, void (*queueOver)() = nullptr);

  // Input routing; x and y are pixels of the render area (negative outside
  // it while a screen holds the capture).
  static void LButtonDown(int32_t x, int32_t y, uint32_t modifiers);
  static void LButtonUp(int32_t x, int32_t y, uint32_t modifiers);
  static void LDoubleClick(int32_t x, int32_t y, uint32_t modifiers);
  static void RButtonDown(int32_t x, int32_t y, uint32_t modifiers);
  static void RButtonUp(int32_t x, int32_t y, uint32_t modifiers);
  static void RDoubleClick(int32_t x, int32_t y, uint32_t modifiers);
  static void MButtonDown(int32_t x, int32_t y, uint32_t modifiers);
  static void MButtonUp(int32_t x, int32_t y, uint32_t modifiers);
  static void MDoubleClick(int32_t x, int32_t y, uint32_t modifiers);
  static void MouseMove(int32_t x, int32_t y, uint32_t modifiers);
  static void MouseWheel(int32_t delta);
  static void Char(uint32_t character);
  static void KeyBackspace(uint32_t modifiers);
  static void KeyDelete(uint32_t modifiers);
  static void KeyHome(uint32_t modifiers);
  static void KeyEnd(uint32_t modifiers);
  static void KeyInsert(uint32_t modifiers);
  static void KeyEnter(uint32_t modifiers);
  static void KeyEnterUp();
  static void KeyEscape(uint32_t modifiers);
  static void KeyTab(uint32_t modifiers);
  static void KeyLeft(uint32_t modifiers);
  static void KeyRight(uint32_t modifiers);
  static void KeyUp(uint32_t modifiers);
  static void KeyDown(uint32_t modifiers);
  static void Cut();
  static void Copy();
  static void Paste();
  static void SelectAll();
  // The text-input layer's composition state, given to the edit box that
  // holds the key target screen's focus (nothing else takes it).
  static void SetImeComposing(bool composing);
  // The screen that receives keys: the capture screen, else the topmost
  // interactive, visible one.
  static UIScreen* KeyTargetScreen();
  // The screen that receives a mouse event at a point in fractions.
  static UIScreen* ScreenAt(float x, float y);
  // The same at a point in render pixels (none while the render size is 0).
  static UIScreen* ScreenAtPixel(int32_t x, int32_t y);
  // Screens set and release the capture through their own SetCapture and
  // ReleaseCapture.
  static void SetCaptureScreen(UIScreen* screen);
  static UIScreen* GetCaptureScreen();
  static UIScreen* GetHoverScreen();

  // The particle effects of the interface's effect widgets.
  static EffectSystem& Effects();
  static void DrawEffects();
  // While on, the interface's effect system is updated and drawn under the
  // interface's own view and projection, the previous ones restored after:
  // the eye one unit before the screen's plane (y = 0), which spans x -1 at
  // the left edge to 1 at the right and z 1 at the top to -1 at the bottom,
  // stretched with the screen as the 2D widgets are. Frames that draw no
  // level turn it on; off, the effects go where the current view puts them.
  static void UseOwnEffectView(bool on);

  // The interface's render context over the seven archives (models,
  // skeletons, meshes, weights, textures, effects, materials), then the
  // buffers and the material (again after a release); false when one cannot
  // be made.
  static bool InitRendering(const uint32_t archives[7]);
  static void ReleaseRendering();
  // The item must stay alive until the next flush.
  static void QueueBatchItem(const UIBatchItem* item);
  // As QueueBatchItem for each of count items in turn, in one call.
  static void QueueBatchItems(const UIBatchItem* const* items, uint32_t count);
  // Writes the queued items and draws them; mapped moves every position from
  // the source rectangle onto the target rectangle. The queue is empty afterwards.
  static void FlushQuadBatch(bool mapped);
  static void DrawBatches();
  // {left, top, right, bottom} in pixels.
  static void SetMappedSourceRect(const int32_t rect[4]);
  static void SetMappedTargetRect(const int32_t rect[4]);

  // Scene widgets queue their models and effects here; its two generators
  // belong to the interface (nothing it draws is synchronised).
  static Z_RenderContext& RenderContext();
  // Draws and empties what the scene widgets queued on the render context
  // (for callers that cannot see the renderer's model headers).
  static void FlushRenderContext();

  static uint32_t QueuedItemCount();
  // The item queued at position i (null past the end), for tools that
  // inspect what a flush will draw.
  static const UIBatchItem* QueuedItem(uint32_t i);
  static uint32_t FreeBatchRecordCount();
};

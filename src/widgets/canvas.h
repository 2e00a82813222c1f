// The canvas: a widget on which a project draws with scripts. It owns an
// off-screen render target of its size, a stack of drawing states, a
// default path, hit regions and a cache of images; once a frame (or on
// request) it fires "onRedraw", whose scripts draw through the canvas
// built-ins, and it turns touches into cursor notifications.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/label.h"
#include "runtime/object.h"
#include "widgets/canvas_draw.h"
#include "widgets/widget.h"

struct Bitmap;
class Resource;
struct Parser_Machine;

class CanvasImage;
class CanvasImageList : public list<CanvasImageList, CanvasImage> {
 public:
  ~CanvasImageList();  // releases and deletes the entries
};
class CanvasImage : public element<CanvasImageList, CanvasImage> {
 public:
  cstring<128> name;
  Resource* resource = nullptr;
};

// Software gradients rasterised before, kept so that a script that switches
// between a few gradients does not rasterise them again at each switch.
constexpr int32_t CANVAS_GRADIENT_CACHE = 4;

struct CanvasGradientCacheEntry {
  CanvasGradientValue gradient;
  float transform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t box[4] = {0, 0, 0, 0};  // empty: the entry is free
  std::vector<uint8_t> pixels;    // the box's pixels, rows box width apart
  uint32_t used = 0;              // stamp of the last use (the oldest goes first)
};

class CANVAS : public OBJECT {
 public:
  CanvasState states[CANVAS_STATE_COUNT];
  int32_t saveDepth = 0;
  svPomelBridge::LabelView textLabel;
  svPomelBridge::FontMetrics textMetrics;
  CanvasSubPathList subPathPool;
  CanvasPath* defaultPath = nullptr;
  CanvasPath* rectPath = nullptr;
  Bitmap* target = nullptr;
  uint8_t redrawRequested = 0;
  uint8_t drawn = 0;
  CanvasHitRegionList hitRegions;
  CanvasHitRegionList hitRegionPool;
  Notification* onCursorDown = nullptr;
  Notification* onCursorMove = nullptr;
  Notification* onCursorUp = nullptr;
  Notification* onRedraw = nullptr;
  int32_t capture = 1;
  int32_t touchMode = 1;
  int32_t touchSupport = 1;
  int32_t redrawMode = 0;
  PointerRecord* activeTouch = nullptr;
  Bitmap* gradientBitmap = nullptr;
  Bitmap* gradientRamp = nullptr;
  CanvasGradientValue preparedGradient;
  float preparedTransform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t preparedBox[4] = {0, 0, 0, 0};  // pixels of the gradient bitmap rasterised (x0, y0, x1, y1)
  CanvasGradientCacheEntry gradientCache[CANVAS_GRADIENT_CACHE];
  uint32_t gradientStamp = 0;
  Bitmap* shadowTarget = nullptr;
  Bitmap* blurA = nullptr;
  Bitmap* blurB = nullptr;
  int32_t storedWidth = 0;
  int32_t storedHeight = 0;
  uint8_t antialias = 0;
  int32_t sampleCount = 0;
  uint8_t drawing = 0;
  CanvasImageList images;
  uint64_t touchSlots = 0;  // cursor numbers in use (bit i: cursor i)
  // The last step left nothing for the next one to do (see Widget_AtRest).
  uint8_t resting = 0;

  CANVAS();
  ~CANVAS() override;

  CanvasState& state() { return states[saveDepth]; }

  // Carries one command out; false (nothing done) outside the redraw.
  static bool execute(CANVAS* canvas, CanvasCommand* command);
};

void Canvas_RegisterClass();
// The class's create and delete procedures: a record charged to the runtime
// of the window it is made in / the record back to that runtime.
[[nodiscard]] WINDOW* Canvas_Create(WINDOW* parent);
void Canvas_Delete(WINDOW* window);
intptr_t Canvas_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Canvas_Draw(WINDOW* window, int32_t width, int32_t height);
void Canvas_Process(WINDOW* window);

// True when the window is a live canvas.
bool Canvas_IsCanvas(WINDOW* window);

// Render targets. The canvas's bitmaps are blocks of this tag charged to
// the budget of its runtime, and so are the textures the back end makes of
// them; a canvas whose bitmaps or textures do not fit the budget gets none
// (the last error names it) and draws nothing.
constexpr uint32_t CANVAS_BITMAP_TAG = FourCC("qcvb");
void Canvas_Resize(CANVAS* canvas, int32_t width, int32_t height);
[[nodiscard]] bool Canvas_CreateTargets(CANVAS* canvas, int32_t width, int32_t height);
void Canvas_DestroyTargets(CANVAS* canvas);

// The id of the first hit region containing (x, y), or 0.
int32_t Canvas_FindHitRegion(CANVAS* canvas, float x, float y);

// The image of that name from the canvas's cache (acquired on first use);
// null when unknown.
Resource* Canvas_GetImage(CANVAS* canvas, const char* name);

// The runtime's canvas antialiasing setting (off by default).
void Canvas_SetAntialias(int32_t on);
int32_t Canvas_GetAntialias();

// The script library: the custom types "Gradient" and "Path", the 44
// built-ins and the 9 constants, registered with a machine at its reset.
void Canvas_RegisterLibrary(Parser_Machine* machine);

// Drawing internals shared by the engine files.
void Canvas_FillPath(CANVAS* canvas, CanvasPath* path);
void Canvas_StrokeSubPath(CANVAS* canvas, const CanvasSubPath* sub);
// Prepares the gradient as paint. path (or null for the whole target) says
// where it will be used: the software gradient is rasterised only there.
void Canvas_SetGradientPaint(CANVAS* canvas, const CanvasGradientValue& gradient, const float* transform,
                             const CanvasPath* path = nullptr);
void Canvas_DrawText(CANVAS* canvas, const char* text, float x, float y, int32_t maxWidth);
bool Canvas_BeginShadow(CANVAS* canvas);
void Canvas_EndShadow(CANVAS* canvas);

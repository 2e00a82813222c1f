// The canvas drawing engine: paths of polylines, gradients, drawing states,
// the two shared command records and the operations that carry one command
// out on a canvas (fills as triangle fans, strokes as mitred bands, text,
// images, hit regions, gradients and the blurred shadow pass).
#pragma once

#include <cstdint>

#include "graphics/colour.h"
#include "platform/lists.h"
#include "platform/strings.h"
#include "script/value.h"

class CANVAS;
struct RenderProgram;

// Bounds on what scripts can make grow (points are 8 bytes each).
constexpr int32_t CANVAS_MAX_PATH_POINTS = 1 << 18;   // per path, over all sub-paths
constexpr int32_t CANVAS_MAX_HIT_REGIONS = 256;       // active regions of one canvas
constexpr int32_t CANVAS_MAX_TARGET_SIDE = 4096;      // pixels of a render target side
constexpr int32_t CANVAS_MAX_BLUR_SIDE = 64;          // the blur shader's loop count
constexpr int32_t CANVAS_MAX_STOPS = 16;
constexpr int32_t CANVAS_STATE_COUNT = 128;
constexpr int32_t CANVAS_FAN_POINTS = 1024;           // vertex buffers of the fill stage
constexpr int32_t CANVAS_RAMP_SIZE = 1024;

// Alpha, red, green, blue, each meant in 0..1.
struct CanvasColour {
  float a = 1.0f, r = 1.0f, g = 1.0f, b = 1.0f;
};

// The alpha-blended colour word: parts clamped to 0..1 (NaN 0), red, green
// and blue times 127, alpha times 32 or 0x40.
ColourWord Canvas_ColourWord(const CanvasColour& c);

// ---------------------------------------------------------------------------
// Paths.

class CanvasSubPath;
class CanvasSubPathList : public list<CanvasSubPathList, CanvasSubPath> {
 public:
  ~CanvasSubPathList();  // frees the sub-paths still in it
  // A pool's sub-paths take their points from the budget that paid for
  // this block (the canvas that owns the pool); null: plain blocks.
  const void* chargedLike = nullptr;
};

class CanvasSubPath : public element<CanvasSubPathList, CanvasSubPath> {
 public:
  int32_t capacity = 0;
  float* points = nullptr;  // x, y pairs, user coordinates
  uint8_t closed = 0;
  int32_t count = 0;

  CanvasSubPath() = default;
  ~CanvasSubPath();
  // A record of capacity 128 (null when memory is out), its points charged
  // to the budget that paid for chargedLike (when one did: null when it
  // refuses them). The points it grows to are charged alike.
  static CanvasSubPath* create(const void* chargedLike = nullptr);
  // Sets closed; with 4 or more points drops a last point equal to the first
  // within 1e-4.
  void close();
  // Makes room for n points (the buffer becomes exactly n when n is not
  // below the capacity). False when it cannot.
  bool reserve(int32_t n);
};

class CanvasPath : public RCObject {
 public:
  CanvasSubPathList subPaths;
  CanvasSubPathList* subPathPool = nullptr;  // where cleared sub-paths go; null: freed
  int32_t totalPoints = 0;            // bounded by CANVAS_MAX_PATH_POINTS

  explicit CanvasPath(CanvasSubPathList* clearedPool = nullptr) : subPathPool(clearedPool) {}
  ~CanvasPath() override;

  CanvasSubPath* current() const { return subPaths.last; }
  // A new sub-path of one point (from the pool when it has one).
  CanvasSubPath* newSubPath(float x, float y);
  void clear();
  void copyFrom(const CanvasPath* source);
  // Appends a point to the current sub-path, growing it by grow points when
  // full; false (nothing added) when it cannot grow or the path is at its
  // point limit.
  bool append(float x, float y, int32_t grow = 128);
  // Reserves room for n points in the current sub-path, within the path's
  // point limit.
  bool reserve(int32_t n);
  bool containsPoint(float x, float y) const;
};

// ---------------------------------------------------------------------------
// Gradients.

struct CanvasStop {
  float offset = 0.0f;
  CanvasColour colour;
};

struct CanvasGradientValue {
  int32_t type = 0;  // 0 linear, 1 radial
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float r1 = 0, r2 = 0;
  int32_t stopCount = 0;
  CanvasStop stops[CANVAS_MAX_STOPS];

  bool equals(const CanvasGradientValue& o) const;
  bool sameStops(const CanvasGradientValue& o) const;
  CanvasColour sample(float t) const;
  void addColorStop(float offset, const CanvasColour& colour);
};

class CanvasGradient : public RCObject {
 public:
  CanvasGradientValue value;
  explicit CanvasGradient(RCObjectPool* gradientPool = nullptr) : RCObject(gradientPool) {}
  ~CanvasGradient() override = default;
};

// The class-wide pool of gradients (16 made at class init).
RCObjectPool* Canvas_GradientPool();
void Canvas_FillGradientPool();
// A gradient from the pool (or a new one), reset; null when memory is out.
[[nodiscard]] CanvasGradient* Canvas_TakeGradient();

// ---------------------------------------------------------------------------
// Drawing state.

struct CanvasState {
  int32_t fillKind = 0;
  int32_t strokeKind = 0;
  int32_t textAlign = 0;
  int32_t textBaseline = 0;
  float transform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CanvasColour fillColour;
  CanvasGradientValue fillGradient;
  CanvasColour strokeColour;
  CanvasGradientValue strokeGradient;
  CanvasColour imageColour;
  float lineWidth = 1.0f;
  int32_t lineCap = 0;
  int32_t fontSize = 10;
  CanvasColour shadowColour{0, 0, 0, 0};
  float shadowOffset[2] = {0, 0};
  float shadowBlur = 0.0f;

  // The values of the base state at the start of every redraw (gradients kept).
  void reset();
};

// ---------------------------------------------------------------------------
// Hit regions.

class CanvasHitRegion;
class CanvasHitRegionList : public list<CanvasHitRegionList, CanvasHitRegion> {
 public:
  ~CanvasHitRegionList();  // deletes the regions still in it
};

class CanvasHitRegion : public element<CanvasHitRegionList, CanvasHitRegion> {
 public:
  int32_t id = 0;
  CanvasPath* path = nullptr;
  float inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float bounds[4] = {1, 1, 0, 0};  // min x, min y, max x, max y

  ~CanvasHitRegion();
  void updateBounds();
};

// ---------------------------------------------------------------------------
// Command records.

enum CanvasCommandCode : int32_t {
  CANVAS_SAVE = 0,
  CANVAS_RESTORE = 1,
  CANVAS_TRANSFORM = 2,
  CANVAS_SET_TRANSFORM = 3,
  CANVAS_FILL_COLOUR = 4,
  CANVAS_FILL_GRADIENT = 5,
  CANVAS_STROKE_COLOUR = 6,
  CANVAS_STROKE_GRADIENT = 7,
  CANVAS_LINE_WIDTH = 8,
  CANVAS_LINE_CAP = 9,
  CANVAS_FONT_SIZE = 10,
  CANVAS_SHADOW_COLOUR = 11,
  CANVAS_SHADOW_BLUR = 12,
  CANVAS_SHADOW_OFFSET = 13,
  CANVAS_TEXT_ALIGN = 14,
  CANVAS_TEXT_BASELINE = 15,
  CANVAS_CLEAR = 16,
  CANVAS_CLEAR_RECT = 17,
  CANVAS_FILL_RECT = 18,
  CANVAS_STROKE_RECT = 19,
  CANVAS_BEGIN_PATH = 21,
  CANVAS_STROKE = 22,
  CANVAS_FILL = 23,
  CANVAS_HIT_REGION = 24,
  CANVAS_FILL_TEXT = 25,
  CANVAS_IMAGE_COLOUR = 26,
  CANVAS_DRAW_IMAGE = 27,
  CANVAS_DRAW_IMAGE_SCALED = 28,
};

struct CanvasCommand {
  int32_t reserved[3] = {0, 0, 0};
  int32_t code = 0;
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float rect[4] = {0, 0, 0, 0};
  float point[2] = {0, 0};
  CanvasColour colour;
  int32_t intArg = 0;
  float floatArg = 0.0f;
  CanvasGradientValue gradient;
  CanvasPath* path = nullptr;  // a reference held only during the call
  dstring text;

  // Drops the path reference (every call ends with it).
  void releasePath();
  ~CanvasCommand() { releasePath(); }
};

enum CanvasPathCommandCode : int32_t {
  CANVAS_PATH_CLOSE = 0,
  CANVAS_PATH_MOVE_TO = 1,
  CANVAS_PATH_LINE_TO = 2,
  CANVAS_PATH_BEZIER = 3,
  CANVAS_PATH_ARC_TO = 4,
  CANVAS_PATH_ARC = 5,
  CANVAS_PATH_RECT = 6,
  CANVAS_PATH_CONTAINS = 7,
};

struct CanvasPathCommand {
  int32_t reserved[3] = {0, 0, 0};
  int32_t code = 0;
  float rect[4] = {0, 0, 0, 0};
  float point[2] = {0, 0};
  float curve[6] = {0, 0, 0, 0, 0, 0};
  float arc[5] = {0, 0, 0, 0, 0};  // centre x, y, radius, start, end
  uint8_t ccw = 0;
  float arcTo[5] = {0, 0, 0, 0, 0};  // x1, y1, x2, y2, radius
  uint8_t result = 0;
};

CanvasCommand* Canvas_CommandRecord();
CanvasPathCommand* Canvas_PathCommandRecord();

// One path command on a path; works at any time. False for a null path or
// an unknown code.
[[nodiscard]] bool Canvas_ExecutePathCommand(CanvasPath* path, CanvasPathCommand* command);

// Arc end normalisation: the end angle brought within one turn of the start
// in the arc's direction (infinite or NaN ends give the start).
double Canvas_NormaliseArcEnd(double a0, double a1, bool ccw);

// ---------------------------------------------------------------------------
// Shader programs (null on back ends without programs).

struct CanvasShaderSources {
  const char* positionVertex;
  const char* linearFragment;
  const char* radialFragment;
  const char* textureVertex;
  const char* blurFragment;
};
const CanvasShaderSources& Canvas_ShaderSources();

struct CanvasPrograms {
  RenderProgram* linear = nullptr;
  RenderProgram* radial = nullptr;
  RenderProgram* blur = nullptr;
};
CanvasPrograms* Canvas_Programs();
// Creates the three programs when the back end has programs.
void Canvas_CreatePrograms();

// The radial gradient's parameter f at a point (the shader's solution);
// false when the point has none (discarded).
bool Canvas_RadialParameter(float px, float py, float x1, float y1, float r1, float x2, float y2, float r2,
                            float* f);

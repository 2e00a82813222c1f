// Canvas paths, gradients, colours and the path commands.
#include "widgets/canvas_draw.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/mathtables.h"
#include "platform/memory.h"
#include "platform/permanent.h"
#include "runtime/runtime_budget.h"

namespace {

constexpr uint32_t kPointsTag = FourCC("cvPt");
constexpr double kTwoPi = 6.283185307179586;

bool Near(float a, float b) {
  float d = a - b;
  return d > -1e-4f && d < 1e-4f;
}

}  // namespace

ColourWord Canvas_ColourWord(const CanvasColour& c) {
  uint32_t r = uint32_t(Math_Clamp01(c.r) * 127.0f);
  uint32_t g = uint32_t(Math_Clamp01(c.g) * 127.0f);
  uint32_t b = uint32_t(Math_Clamp01(c.b) * 127.0f);
  uint32_t a = uint32_t(Math_Clamp01(c.a) * 32.0f);
  return ((a | 0x40u) << 24) | (r << 16) | (g << 8) | b;
}

// ---------------------------------------------------------------------------
// Sub-paths.

CanvasSubPathList::~CanvasSubPathList() {
  while (CanvasSubPath* s = first) delete s;
}

CanvasSubPath::~CanvasSubPath() {
  Budget_FreeAny(points, kPointsTag);
  points = nullptr;
}

CanvasSubPath* CanvasSubPath::create(const void* chargedLike) {
  CanvasSubPath* s = new (std::nothrow) CanvasSubPath();
  if (!s) return nullptr;
  s->points = static_cast<float*>(Budget_AllocLike(chargedLike, 128 * 8, kPointsTag));
  if (!s->points) {
    delete s;
    return nullptr;
  }
  s->capacity = 128;
  return s;
}

void CanvasSubPath::close() {
  closed = 1;
  if (count >= 4 && Near(points[2 * (count - 1)], points[0]) && Near(points[2 * (count - 1) + 1], points[1])) count--;
}

bool CanvasSubPath::reserve(int32_t n) {
  if (n < capacity) return true;
  if (n > CANVAS_MAX_PATH_POINTS) return false;
  float* grown = static_cast<float*>(Budget_AllocLike(points, size_t(n) * 8, kPointsTag));
  if (!grown) return false;
  if (points && count > 0) std::memcpy(grown, points, size_t(count) * 8);
  Budget_FreeAny(points, kPointsTag);
  points = grown;
  capacity = n;
  return true;
}

// ---------------------------------------------------------------------------
// Paths.

CanvasPath::~CanvasPath() { clear(); }

CanvasSubPath* CanvasPath::newSubPath(float x, float y) {
  if (totalPoints >= CANVAS_MAX_PATH_POINTS) return nullptr;
  CanvasSubPath* s = subPathPool ? subPathPool->first : nullptr;
  if (!s) s = CanvasSubPath::create(subPathPool ? subPathPool->chargedLike : nullptr);
  if (!s) return nullptr;
  subPaths.append(s);
  s->closed = 0;
  s->count = 1;
  s->points[0] = x;
  s->points[1] = y;
  totalPoints++;
  return s;
}

void CanvasPath::clear() {
  while (CanvasSubPath* s = subPaths.first) {
    if (subPathPool) subPathPool->append(s);
    else delete s;
  }
  totalPoints = 0;
}

void CanvasPath::copyFrom(const CanvasPath* source) {
  clear();
  if (!source || source == this) return;
  for (CanvasSubPath* s = source->subPaths.first; s; s = s->next) {
    if (s->count < 1) continue;
    CanvasSubPath* d = newSubPath(s->points[0], s->points[1]);
    if (!d) return;
    if (!reserve(s->count + 1)) {
      // Keep what fits: the copy is bounded like any other growth.
      continue;
    }
    std::memcpy(d->points, s->points, size_t(s->count) * 8);
    totalPoints += s->count - 1;
    d->count = s->count;
    d->closed = s->closed;
  }
}

bool CanvasPath::reserve(int32_t n) {
  CanvasSubPath* s = current();
  if (!s) return false;
  if (int64_t(totalPoints) + (n - s->count) > CANVAS_MAX_PATH_POINTS) return false;
  return s->reserve(n);
}

bool CanvasPath::append(float x, float y, int32_t grow) {
  CanvasSubPath* s = current();
  if (!s) return newSubPath(x, y) != nullptr;
  if (totalPoints >= CANVAS_MAX_PATH_POINTS) return false;
  // Grows by at least grow points, and by doubling for long sub-paths so
  // that building one stays linear.
  if (s->count >= s->capacity) {
    int64_t wanted = int64_t(s->capacity) + (s->capacity > grow ? s->capacity : grow);
    int64_t room = int64_t(CANVAS_MAX_PATH_POINTS) - totalPoints + s->count;
    if (wanted > room) wanted = room;
    if (wanted <= s->count || !s->reserve(int32_t(wanted))) return false;
  }
  s->points[2 * s->count] = x;
  s->points[2 * s->count + 1] = y;
  s->count++;
  totalPoints++;
  return true;
}

bool CanvasPath::containsPoint(float x, float y) const {
  for (CanvasSubPath* s = subPaths.first; s; s = s->next) {
    if (s->count < 3) continue;
    int32_t crossings = 0;
    const float* p = s->points;
    float px = p[2 * (s->count - 1)], py = p[2 * (s->count - 1) + 1];
    for (int32_t i = 0; i < s->count; i++) {
      float cx = p[2 * i], cy = p[2 * i + 1];
      float dyc = cy - y, dyp = py - y;
      if (dyc > -1e-4f && dyc < 1e-4f && cx >= x) {
        // the current point lies on the ray: skipped
      } else if (dyp > -1e-4f && dyp < 1e-4f && px >= x) {
        crossings++;
      } else if ((dyc >= 0.0f) != (dyp >= 0.0f)) {
        float t = (y - py) / (cy - py);
        float ix = px + t * (cx - px);
        if (ix >= x) crossings++;
      }
      px = cx;
      py = cy;
    }
    if (crossings & 1) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Gradients.

bool CanvasGradientValue::sameStops(const CanvasGradientValue& o) const {
  if (stopCount != o.stopCount) return false;
  for (int32_t i = 0; i < stopCount; i++) {
    const CanvasStop &a = stops[i], &b = o.stops[i];
    if (a.offset != b.offset || a.colour.a != b.colour.a || a.colour.r != b.colour.r || a.colour.g != b.colour.g ||
        a.colour.b != b.colour.b)
      return false;
  }
  return true;
}

bool CanvasGradientValue::equals(const CanvasGradientValue& o) const {
  if (type != o.type || x1 != o.x1 || y1 != o.y1 || x2 != o.x2 || y2 != o.y2) return false;
  if (type == 1 && (r1 != o.r1 || r2 != o.r2)) return false;
  return sameStops(o);
}

CanvasColour CanvasGradientValue::sample(float t) const {
  if (stopCount <= 0) return CanvasColour{0, 0, 0, 0};
  t = Math_Clamp01(t);
  int32_t i = 0;
  while (i < stopCount && !(stops[i].offset > t)) i++;
  if (i == 0) return stops[0].colour;
  if (i == stopCount) return stops[stopCount - 1].colour;
  const CanvasStop &a = stops[i - 1], &b = stops[i];
  float span = b.offset - a.offset;
  float k = span > 0.0f ? (t - a.offset) / span : 0.0f;
  CanvasColour c;
  c.a = a.colour.a + (b.colour.a - a.colour.a) * k;
  c.r = a.colour.r + (b.colour.r - a.colour.r) * k;
  c.g = a.colour.g + (b.colour.g - a.colour.g) * k;
  c.b = a.colour.b + (b.colour.b - a.colour.b) * k;
  return c;
}

void CanvasGradientValue::addColorStop(float offset, const CanvasColour& colour) {
  if (stopCount >= CANVAS_MAX_STOPS) return;
  offset = Math_Clamp01(offset);
  int32_t at = 0;
  while (at < stopCount && !(stops[at].offset > offset)) at++;
  for (int32_t i = stopCount; i > at; i--) stops[i] = stops[i - 1];
  stops[at].offset = offset;
  stops[at].colour = colour;
  stopCount++;
}

RCObjectPool* Canvas_GradientPool() {
  static PERMANENT<RCObjectPool> pool;
  return &*pool;
}

void Canvas_FillGradientPool() {
  RCObjectPool* pool = Canvas_GradientPool();
  while (pool->count < 16) {
    CanvasGradient* g = new CanvasGradient(pool);
    if (!g) return;
    pool->append(g);
  }
}

CanvasGradient* Canvas_TakeGradient() {
  RCObjectPool* pool = Canvas_GradientPool();
  CanvasGradient* g = static_cast<CanvasGradient*>(pool->first);
  if (g) pool->first->unlink();
  else g = new CanvasGradient(pool);
  if (!g) return nullptr;
  g->value = CanvasGradientValue();
  return g;
}

void CanvasState::reset() {
  fillKind = strokeKind = textAlign = textBaseline = 0;
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(transform, identity, sizeof transform);
  fillColour = strokeColour = imageColour = CanvasColour{};
  lineWidth = 1.0f;
  lineCap = 0;
  fontSize = 10;
  shadowColour = CanvasColour{0, 0, 0, 0};
  shadowOffset[0] = shadowOffset[1] = 0.0f;
  shadowBlur = 0.0f;
}

// ---------------------------------------------------------------------------
// Hit regions.

CanvasHitRegionList::~CanvasHitRegionList() {
  while (CanvasHitRegion* r = first) delete r;
}

CanvasHitRegion::~CanvasHitRegion() {
  delete path;
  path = nullptr;
}

void CanvasHitRegion::updateBounds() {
  float b[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  if (path) {
    for (CanvasSubPath* s = path->subPaths.first; s; s = s->next) {
      for (int32_t i = 0; i < s->count; i++) {
        float x = s->points[2 * i], y = s->points[2 * i + 1];
        b[0] = std::fmin(b[0], x);
        b[1] = std::fmin(b[1], y);
        b[2] = std::fmax(b[2], x);
        b[3] = std::fmax(b[3], y);
        any = true;
      }
    }
  }
  if (!any) {
    bounds[0] = bounds[1] = 1.0f;
    bounds[2] = bounds[3] = 0.0f;
    return;
  }
  std::memcpy(bounds, b, sizeof bounds);
}

// ---------------------------------------------------------------------------
// Command records.

void CanvasCommand::releasePath() {
  // The record borrows the path for one call only; the caller's value
  // keeps it alive meanwhile.
  path = nullptr;
}

CanvasCommand* Canvas_CommandRecord() {
  static PERMANENT<CanvasCommand> record;
  return &*record;
}

CanvasPathCommand* Canvas_PathCommandRecord() {
  static CanvasPathCommand record;
  return &record;
}

// ---------------------------------------------------------------------------
// Path commands.

double Canvas_NormaliseArcEnd(double a0, double a1, bool ccw) {
  if (!std::isfinite(a0) || !std::isfinite(a1)) return a0;
  if (ccw) {
    if (a1 < a0 - kTwoPi) return a0 - kTwoPi;
    if (a1 > a0) {
      // Bring a1 into (a0 - 2 pi, a0] in one step.
      double d = std::fmod(a1 - a0, kTwoPi);
      a1 = d > 0.0 ? a0 + d - kTwoPi : a0 + d;
    }
  } else {
    if (a1 > a0 + kTwoPi) return a0 + kTwoPi;
    if (a1 < a0) {
      double d = std::fmod(a0 - a1, kTwoPi);
      a1 = d > 0.0 ? a0 - d + kTwoPi : a0 - d;
    }
  }
  return a1;
}

namespace {

void Bezier(CanvasPath* path, const float* c) {
  CanvasSubPath* s = path->current();
  if (!s) {
    s = path->newSubPath(c[0], c[1]);
    if (!s) return;
  }
  int32_t needed = s->count + 128;
  if (needed > s->capacity && !path->reserve(s->capacity + 256 > needed ? s->capacity + 256 : needed)) return;
  if (path->totalPoints + 128 > CANVAS_MAX_PATH_POINTS) return;
  float x0 = s->points[2 * (s->count - 1)], y0 = s->points[2 * (s->count - 1) + 1];
  for (int32_t i = 1; i <= 128; i++) {
    float u = float(i) / 128.0f, v = 1.0f - u;
    float b0 = v * v * v, b1 = 3 * v * v * u, b2 = 3 * v * u * u, b3 = u * u * u;
    s->points[2 * s->count] = b0 * x0 + b1 * c[0] + b2 * c[2] + b3 * c[4];
    s->points[2 * s->count + 1] = b0 * y0 + b1 * c[1] + b2 * c[3] + b3 * c[5];
    s->count++;
  }
  path->totalPoints += 128;
}

void Arc(CanvasPath* path, const float* a, bool ccw) {
  float cx = a[0], cy = a[1], r = a[2];
  double a0 = a[3];
  double a1 = Canvas_NormaliseArcEnd(a0, a[4], ccw);
  float fx = cx + r * float(std::cos(a0)), fy = cy + r * float(std::sin(a0));
  CanvasSubPath* s = path->current();
  if (s) {
    if (!path->reserve(s->count + 64)) return;
    path->append(fx, fy);
  } else {
    s = path->newSubPath(fx, fy);
    if (!s || !path->reserve(64)) return;
  }
  if (path->totalPoints + 63 > CANVAS_MAX_PATH_POINTS) return;
  for (int32_t i = 1; i <= 63; i++) {
    double t = a0 + double(i) * (a1 - a0) / 63.0;
    s->points[2 * s->count] = cx + r * float(std::cos(t));
    s->points[2 * s->count + 1] = cy + r * float(std::sin(t));
    s->count++;
  }
  path->totalPoints += 63;
}

void ArcTo(CanvasPath* path, const float* a) {
  float x1 = a[0], y1 = a[1], x2 = a[2], y2 = a[3], r = a[4];
  CanvasSubPath* s = path->current();
  if (!s) {
    path->newSubPath(x1, y1);
    return;
  }
  float x0 = s->points[2 * (s->count - 1)], y0 = s->points[2 * (s->count - 1) + 1];
  float cross = (y2 - y1) * (x0 - x1) - (x2 - x1) * (y0 - y1);
  if ((x1 == x0 && y1 == y0) || (x1 == x2 && y1 == y2) || r == 0.0f || cross == 0.0f) {
    path->append(x1, y1);
    return;
  }
  // Unit vectors from the corner along both lines.
  double ux = x0 - x1, uy = y0 - y1, vx = x2 - x1, vy = y2 - y1;
  double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
  ux /= lu;
  uy /= lu;
  vx /= lv;
  vy /= lv;
  double cosTheta = ux * vx + uy * vy;
  double half = std::acos(cosTheta < -1.0 ? -1.0 : (cosTheta > 1.0 ? 1.0 : cosTheta)) / 2.0;
  double tangentDistance = double(r) / std::tan(half);
  double centreDistance = double(r) / std::sin(half);
  double bx = ux + vx, by = uy + vy, lb = std::sqrt(bx * bx + by * by);
  if (!(lb > 0.0) || !std::isfinite(tangentDistance) || !std::isfinite(centreDistance)) {
    path->append(x1, y1);
    return;
  }
  double ccx = x1 + bx / lb * centreDistance, ccy = y1 + by / lb * centreDistance;
  double t1x = x1 + ux * tangentDistance, t1y = y1 + uy * tangentDistance;
  double t2x = x1 + vx * tangentDistance, t2y = y1 + vy * tangentDistance;
  auto angle = [&](double px, double py) {
    double dx = px - ccx, dy = py - ccy, l = std::sqrt(dx * dx + dy * dy);
    double c = l > 0 ? dx / l : 1.0;
    double an = std::acos(c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c));
    return dy < 0 ? -an : an;
  };
  double a1 = angle(t1x, t1y), a2 = angle(t2x, t2y);
  if (a2 < a1 - M_PI) a2 += kTwoPi;
  else if (a2 > a1 + M_PI) a2 -= kTwoPi;
  if (!path->reserve(s->count + 65)) return;
  if (path->totalPoints + 65 > CANVAS_MAX_PATH_POINTS) return;
  if (!(Near(float(t1x), x0) && Near(float(t1y), y0))) path->append(float(t1x), float(t1y));
  for (int32_t i = 1; i <= 63; i++) {
    double t = a1 + double(i) * (a2 - a1) / 63.0;
    path->append(float(ccx + r * std::cos(t)), float(ccy + r * std::sin(t)));
  }
  path->append(x2, y2);
}

}  // namespace

bool Canvas_ExecutePathCommand(CanvasPath* path, CanvasPathCommand* c) {
  if (!path || !c) return false;
  switch (c->code) {
    case CANVAS_PATH_CLOSE: {
      CanvasSubPath* s = path->current();
      if (!s) return true;
      s->close();
      float x = s->points[0], y = s->points[1];
      path->totalPoints = 0;
      for (CanvasSubPath* t = path->subPaths.first; t; t = t->next) path->totalPoints += t->count;
      path->newSubPath(x, y);
      return true;
    }
    case CANVAS_PATH_MOVE_TO:
      path->newSubPath(c->point[0], c->point[1]);
      return true;
    case CANVAS_PATH_LINE_TO:
      path->append(c->point[0], c->point[1]);
      return true;
    case CANVAS_PATH_BEZIER:
      Bezier(path, c->curve);
      return true;
    case CANVAS_PATH_ARC_TO:
      ArcTo(path, c->arcTo);
      return true;
    case CANVAS_PATH_ARC:
      Arc(path, c->arc, c->ccw != 0);
      return true;
    case CANVAS_PATH_RECT: {
      float x = c->rect[0], y = c->rect[1], w = c->rect[2], h = c->rect[3];
      CanvasSubPath* s = path->newSubPath(x, y);
      if (s) {
        path->append(x + w, y);
        path->append(x + w, y + h);
        path->append(x, y + h);
        int32_t before = s->count;
        s->close();
        path->totalPoints -= before - s->count;
      }
      path->newSubPath(x, y);
      return true;
    }
    case CANVAS_PATH_CONTAINS:
      c->result = path->containsPoint(c->point[0], c->point[1]) ? 1 : 0;
      return true;
    default:
      return false;
  }
}

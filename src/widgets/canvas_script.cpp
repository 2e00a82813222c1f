// The canvas script library: the custom types "Gradient" and "Path", the
// canvas built-ins and the constants, registered under the category
// "Canvas". Each built-in checks and converts its arguments, fills one of
// the shared command records and runs it at once.
#include <cmath>
#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/resources.h"
#include "script/builtins.h"
#include "script/machine.h"
#include "script/symbol.h"
#include "script/value.h"
#include "widgets/canvas.h"

namespace {

Parser_RCType g_gradientType("Gradient");
Parser_RCType g_pathType("Path");

constexpr uint32_t kFunctionFlags = 8;
constexpr uint32_t kConstantFlags = 520;

#define ARGS(count)                                                     \
  Parser_Item* args[count];                                             \
  if (!Builtin_GetArguments(machine, operands, n, count, args)) return; \
  [[maybe_unused]] auto V = [machine, &args](int32_t i) { return Parser_ItemValues(machine, args[i]); }

void Answer(Parser_Machine* machine, int32_t v) { Parser_PushInt(machine, v); }

CANVAS* CanvasOf(const Parser_Value* v) {
  if (v->custom != &Orvex_ScopeType) return nullptr;
  SCOPE* s = Orvex_ScopeType.scopeOf(v);
  WINDOW* w = s ? s->window : nullptr;
  return Canvas_IsCanvas(w) ? static_cast<CANVAS*>(w) : nullptr;
}

CanvasPath* PathOf(const Parser_Value* v) {
  if (v->custom != &g_pathType) return nullptr;
  return static_cast<CanvasPath*>(Parser_Value::getObject(&g_pathType, v));
}

CanvasGradient* GradientOf(const Parser_Value* v) {
  if (v->custom != &g_gradientType) return nullptr;
  return static_cast<CanvasGradient*>(Parser_Value::getObject(&g_gradientType, v));
}

const char* TextOf(const Parser_Value* v) {
  return v->type == PARSER_STRING && v->str() ? v->str()->c_str() : nullptr;
}

// Numbers as finite floats; false when one is not finite (the call is refused).
bool Floats(Parser_Machine* machine, Parser_Item** args, int32_t from, int32_t count, float* out) {
  for (int32_t i = 0; i < count; i++) {
    float f = Parser_ItemValues(machine, args[from + i])->toFloat();
    if (!std::isfinite(f)) return false;
    out[i] = f;
  }
  return true;
}

// A colour argument of n elements; false for non-finite parts.
bool ColourOf(Parser_Machine* machine, Parser_Item* item, CanvasColour* out) {
  const Parser_Value* v = Parser_ItemValues(machine, item);
  int32_t n = item->count();
  float f[4] = {0, 0, 0, 0};
  int32_t m = n < 4 ? n : 4;
  for (int32_t i = 0; i < m; i++) {
    f[i] = v[i].toFloat();
    if (!std::isfinite(f[i])) return false;
  }
  if (n <= 1) *out = CanvasColour{1, f[0], f[0], f[0]};
  else if (n == 2) *out = CanvasColour{f[0], f[1], f[1], f[1]};
  else if (n == 3) *out = CanvasColour{1, f[0], f[1], f[2]};
  else *out = CanvasColour{f[0], f[1], f[2], f[3]};
  return true;
}

CanvasCommand* Command(int32_t code) {
  CanvasCommand* c = Canvas_CommandRecord();
  c->code = code;
  c->path = nullptr;
  return c;
}

void Run(Parser_Machine* machine, CANVAS* canvas, CanvasCommand* c) {
  CANVAS::execute(canvas, c);
  c->releasePath();
  Answer(machine, 1);
}

// Built-ins taking only the canvas.
template <int32_t Code>
void SimpleCommand(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  CANVAS* c = CanvasOf(V(0));
  if (!c) return Answer(machine, 0);
  Run(machine, c, Command(Code));
}

void Fn_Refresh(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  CANVAS* c = CanvasOf(V(0));
  if (!c) return Answer(machine, 0);
  c->redrawRequested = 1;
  Widget_Wake(c, &c->resting);
  Answer(machine, 1);
}

void Fn_ResetTransform(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  CANVAS* c = CanvasOf(V(0));
  if (!c) return Answer(machine, 0);
  CanvasCommand* cmd = Command(CANVAS_SET_TRANSFORM);
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(cmd->matrix, identity, sizeof identity);
  Run(machine, c, cmd);
}

void Transform(Parser_Machine* machine, CANVAS* c, const float* m) {
  CanvasCommand* cmd = Command(CANVAS_TRANSFORM);
  std::memcpy(cmd->matrix, m, sizeof cmd->matrix);
  Run(machine, c, cmd);
}

void Fn_Scale(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  CANVAS* c = CanvasOf(V(0));
  float f[2];
  if (!c || !Floats(machine, args, 1, 2, f)) return Answer(machine, 0);
  float m[9] = {f[0], 0, 0, 0, f[1], 0, 0, 0, 1};
  Transform(machine, c, m);
}

void Fn_Translate(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  CANVAS* c = CanvasOf(V(0));
  float f[2];
  if (!c || !Floats(machine, args, 1, 2, f)) return Answer(machine, 0);
  float m[9] = {1, 0, f[0], 0, 1, f[1], 0, 0, 1};
  Transform(machine, c, m);
}

void Fn_Rotate(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  CANVAS* c = CanvasOf(V(0));
  float a;
  if (!c || !Floats(machine, args, 1, 1, &a)) return Answer(machine, 0);
  float co = std::cos(a), si = std::sin(a);
  float m[9] = {co, -si, 0, si, co, 0, 0, 0, 1};
  Transform(machine, c, m);
}

template <int32_t ColourCode, int32_t GradientCode>
void Style(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  CANVAS* c = CanvasOf(V(0));
  if (!c) return Answer(machine, 0);
  if (V(1)->custom == &g_gradientType) {
    CanvasGradient* g = GradientOf(V(1));
    if (!g) return Answer(machine, 0);
    CanvasCommand* cmd = Command(GradientCode);
    cmd->gradient = g->value;
    return Run(machine, c, cmd);
  }
  CanvasCommand* cmd = Command(ColourCode);
  if (!ColourOf(machine, args[1], &cmd->colour)) return Answer(machine, 0);
  Run(machine, c, cmd);
}

template <int32_t Code>
void FloatCommand(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  CANVAS* c = CanvasOf(V(0));
  float f;
  if (!c || !Floats(machine, args, 1, 1, &f)) return Answer(machine, 0);
  CanvasCommand* cmd = Command(Code);
  cmd->floatArg = f;
  Run(machine, c, cmd);
}

template <int32_t Code>
void IntCommand(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  CANVAS* c = CanvasOf(V(0));
  if (!c) return Answer(machine, 0);
  CanvasCommand* cmd = Command(Code);
  cmd->intArg = V(1)->toInt();
  Run(machine, c, cmd);
}

template <int32_t Code>
void ColourCommand(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  CANVAS* c = CanvasOf(V(0));
  if (!c) return Answer(machine, 0);
  CanvasCommand* cmd = Command(Code);
  if (!ColourOf(machine, args[1], &cmd->colour)) return Answer(machine, 0);
  Run(machine, c, cmd);
}

// Built-ins taking the canvas and N numbers, copied into one field of the
// command.
template <int32_t Code, int32_t N, float (CanvasCommand::*Field)[N]>
void FloatsCommand(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(N + 1);
  CANVAS* c = CanvasOf(V(0));
  float f[N];
  if (!c || !Floats(machine, args, 1, N, f)) return Answer(machine, 0);
  CanvasCommand* cmd = Command(Code);
  std::memcpy(cmd->*Field, f, sizeof f);
  Run(machine, c, cmd);
}

void PushGradient(Parser_Machine* machine, const CanvasGradientValue& value) {
  CanvasGradient* g = Canvas_TakeGradient();
  if (!g) return Answer(machine, 0);
  g->value = value;
  Parser_Value* r = Parser_PushValues(machine, 1);
  if (!r) {
    // No room for the result: the run was aborted; the gradient goes back.
    Canvas_GradientPool()->append(g);
    return;
  }
  r->init();
  if (!RCObject_AttachReference(&g_gradientType, r, g)) {
    Canvas_GradientPool()->append(g);
    r->setInt(0);
  }
}

void Fn_LinearGradient(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(4);
  float f[4];
  if (!Floats(machine, args, 0, 4, f)) return Answer(machine, 0);
  CanvasGradientValue g;
  g.type = 0;
  g.x1 = f[0];
  g.y1 = f[1];
  g.x2 = f[2];
  g.y2 = f[3];
  PushGradient(machine, g);
}

void Fn_RadialGradient(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(6);
  float f[6];
  if (!Floats(machine, args, 0, 6, f)) return Answer(machine, 0);
  CanvasGradientValue g;
  g.type = 1;
  g.x1 = f[0];
  g.y1 = f[1];
  g.r1 = f[2];
  g.x2 = f[3];
  g.y2 = f[4];
  g.r2 = f[5];
  PushGradient(machine, g);
}

void Fn_AddColorStop(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  CanvasGradient* g = GradientOf(V(0));
  if (!g) return Answer(machine, 0);
  float offset;
  CanvasColour colour;
  if (!Floats(machine, args, 1, 1, &offset) || !ColourOf(machine, args[2], &colour)) return Answer(machine, 0);
  g->value.addColorStop(offset, colour);
  Answer(machine, 1);
}

void Fn_BeginPath(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  CANVAS* c = CanvasOf(V(0));
  if (!c || !c->defaultPath) return Answer(machine, 0);
  c->defaultPath->clear();
  Answer(machine, 1);
}

void Fn_CreatePath(Parser_Machine* machine, const Parser_Word*, int32_t) {
  CanvasPath* p = new CanvasPath(nullptr);
  if (!p) return Answer(machine, 0);
  Parser_Value* r = Parser_PushValues(machine, 1);
  if (!r) {
    delete p;
    return;
  }
  r->init();
  if (!RCObject_AttachReference(&g_pathType, r, p)) {
    delete p;
    r->setInt(0);
  }
}

// The path a path built-in works on: a "Path" value, or a canvas's default path.
CanvasPath* TargetPath(const Parser_Value* v) {
  if (CanvasPath* p = PathOf(v)) return p;
  CANVAS* c = CanvasOf(v);
  return c ? c->defaultPath : nullptr;
}

void RunPath(Parser_Machine* machine, CanvasPath* path, CanvasPathCommand* cmd) {
  // The path is given and the code is one of the commands: it runs.
  (void)Canvas_ExecutePathCommand(path, cmd);
  Answer(machine, 1);
}

CanvasPathCommand* PathCommand(int32_t code) {
  CanvasPathCommand* c = Canvas_PathCommandRecord();
  c->code = code;
  c->result = 0;
  return c;
}

void Fn_ClosePath(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  CanvasPath* p = TargetPath(V(0));
  if (!p) return Answer(machine, 0);
  RunPath(machine, p, PathCommand(CANVAS_PATH_CLOSE));
}

// Path built-ins taking the path and N numbers, copied into one field of
// the command.
template <int32_t Code, int32_t N, float (CanvasPathCommand::*Field)[N]>
void PathFloatsCommand(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(N + 1);
  CanvasPath* p = TargetPath(V(0));
  float f[N];
  if (!p || !Floats(machine, args, 1, N, f)) return Answer(machine, 0);
  CanvasPathCommand* cmd = PathCommand(Code);
  std::memcpy(cmd->*Field, f, sizeof f);
  RunPath(machine, p, cmd);
}

void Fn_IsPointInPath(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  CanvasPath* p = TargetPath(V(0));
  float f[2];
  if (!p || !Floats(machine, args, 1, 2, f)) return Answer(machine, 0);
  CanvasPathCommand* cmd = PathCommand(CANVAS_PATH_CONTAINS);
  std::memcpy(cmd->point, f, sizeof f);
  (void)Canvas_ExecutePathCommand(p, cmd);  // the command's result tells
  Answer(machine, cmd->result ? 1 : 0);
}

void Fn_Arc(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(7);
  CanvasPath* p = TargetPath(V(0));
  float f[5];
  if (!p || !Floats(machine, args, 1, 5, f)) return Answer(machine, 0);
  CanvasPathCommand* cmd = PathCommand(CANVAS_PATH_ARC);
  std::memcpy(cmd->arc, f, sizeof f);
  cmd->ccw = V(6)->payload != 0 ? 1 : 0;
  RunPath(machine, p, cmd);
}

template <int32_t Code>
void PathDraw(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  CANVAS* c = CanvasOf(V(0));
  CanvasPath* p = PathOf(V(1));
  if (!c || !p) return Answer(machine, 0);
  CanvasCommand* cmd = Command(Code);
  cmd->path = p;
  Run(machine, c, cmd);
}

void Fn_FillText(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(5);
  CANVAS* c = CanvasOf(V(0));
  const char* text = TextOf(V(1));
  float f[2];
  if (!c || !text || !Floats(machine, args, 2, 2, f)) return Answer(machine, 0);
  CanvasCommand* cmd = Command(CANVAS_FILL_TEXT);
  cmd->text.set(text);
  cmd->point[0] = f[0];
  cmd->point[1] = f[1];
  cmd->intArg = V(4)->toInt();
  Run(machine, c, cmd);
}

void Fn_AddHitRegion(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  CANVAS* c = CanvasOf(V(0));
  if (!c) return Answer(machine, 0);
  CanvasCommand* cmd = Command(CANVAS_HIT_REGION);
  cmd->path = PathOf(V(1));
  cmd->intArg = V(2)->toInt();
  Run(machine, c, cmd);
}

// Image built-ins taking the canvas, the image's name and N numbers,
// copied into one field of the command.
template <int32_t Code, int32_t N, float (CanvasCommand::*Field)[N]>
void ImageCommand(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(N + 2);
  CANVAS* c = CanvasOf(V(0));
  const char* name = TextOf(V(1));
  float f[N];
  if (!c || !name || !Floats(machine, args, 2, N, f)) return Answer(machine, 0);
  CanvasCommand* cmd = Command(Code);
  cmd->text.set(name);
  std::memcpy(cmd->*Field, f, sizeof f);
  Run(machine, c, cmd);
}

void Fn_ImageDimensions(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  const char* name = TextOf(V(0));
  if (!name || !*name) return Answer(machine, 0);
  Resource* r = Resources_Get(name);
  if (!r) return Answer(machine, 0);
  // The resource manager answers unknown names with an empty resource:
  // without a bitmap there is no such image.
  Bitmap* b = r->bitmap();
  if (!b) {
    Resources_Release(r);
    return Answer(machine, 0);
  }
  int32_t w = int32_t(b->width) >> (b->scaleShift & 7);
  int32_t h = int32_t(b->height) >> (b->scaleShift & 7);
  Resources_Release(r);
  Parser_Value* out = Parser_PushValues(machine, 2);
  if (!out) return;
  out[0].setInt(w);
  out[1].setInt(h);
}

struct Entry {
  const char* name;
  int32_t arguments;
  Parser_Handler handler;
  const char* signature;
};

const Entry kEntries[] = {
    {"canvas_save", 1, SimpleCommand<CANVAS_SAVE>, "canvas_save(c)"},
    {"canvas_restore", 1, SimpleCommand<CANVAS_RESTORE>, "canvas_restore(c)"},
    {"canvas_refresh", 1, Fn_Refresh, "canvas_refresh(c)"},
    {"canvas_resetTransform", 1, Fn_ResetTransform, "canvas_resetTransform(c)"},
    {"canvas_scale", 3, Fn_Scale, "canvas_scale(c, x, y)"},
    {"canvas_translate", 3, Fn_Translate, "canvas_translate(c, x, y)"},
    {"canvas_rotate", 2, Fn_Rotate, "canvas_rotate(c, radians)"},
    {"canvas_setFillStyle", 2, Style<CANVAS_FILL_COLOUR, CANVAS_FILL_GRADIENT>, "canvas_setFillStyle(c, style)"},
    {"canvas_setStrokeStyle", 2, Style<CANVAS_STROKE_COLOUR, CANVAS_STROKE_GRADIENT>,
     "canvas_setStrokeStyle(c, style)"},
    {"canvas_setLineWidth", 2, FloatCommand<CANVAS_LINE_WIDTH>, "canvas_setLineWidth(c, width)"},
    {"canvas_setLineCap", 2, IntCommand<CANVAS_LINE_CAP>, "canvas_setLineCap(c, cap)"},
    {"canvas_setFontSize", 2, IntCommand<CANVAS_FONT_SIZE>, "canvas_setFontSize(c, size)"},
    {"canvas_setTextAlign", 2, IntCommand<CANVAS_TEXT_ALIGN>, "canvas_setTextAlign(c, align)"},
    {"canvas_setTextBaseline", 2, IntCommand<CANVAS_TEXT_BASELINE>, "canvas_setTextBaseline(c, baseline)"},
    {"canvas_setShadowColor", 2, ColourCommand<CANVAS_SHADOW_COLOUR>, "canvas_setShadowColor(c, color)"},
    {"canvas_setShadowBlur", 2, FloatCommand<CANVAS_SHADOW_BLUR>, "canvas_setShadowBlur(c, level)"},
    {"canvas_setShadowOffset", 3, FloatsCommand<CANVAS_SHADOW_OFFSET, 2, &CanvasCommand::point>,
     "canvas_setShadowOffset(c, x, y)"},
    {"canvas_createLinearGradient", 4, Fn_LinearGradient, "canvas_createLinearGradient(x1, y1, x2, y2)"},
    {"canvas_createRadialGradient", 6, Fn_RadialGradient, "canvas_createRadialGradient(x1, y1, r1, x2, y2, r2)"},
    {"canvas_gradient_addColorStop", 3, Fn_AddColorStop, "canvas_gradient_addColorStop(gradient, offset, color)"},
    {"canvas_clear", 1, SimpleCommand<CANVAS_CLEAR>, "canvas_clear(c)"},
    {"canvas_clearRect", 5, FloatsCommand<CANVAS_CLEAR_RECT, 4, &CanvasCommand::rect>,
     "canvas_clearRect(c, x, y, width, height)"},
    {"canvas_fillRect", 5, FloatsCommand<CANVAS_FILL_RECT, 4, &CanvasCommand::rect>,
     "canvas_fillRect(c, x, y, width, height)"},
    {"canvas_strokeRect", 5, FloatsCommand<CANVAS_STROKE_RECT, 4, &CanvasCommand::rect>,
     "canvas_strokeRect(c, x, y, width, height)"},
    {"canvas_beginPath", 1, Fn_BeginPath, "canvas_beginPath(c)"},
    {"canvas_createPath", 0, Fn_CreatePath, "canvas_createPath()"},
    {"canvas_closePath", 1, Fn_ClosePath, "canvas_closePath(c)"},
    {"canvas_moveTo", 3, PathFloatsCommand<CANVAS_PATH_MOVE_TO, 2, &CanvasPathCommand::point>,
     "canvas_moveTo(c, x, y)"},
    {"canvas_lineTo", 3, PathFloatsCommand<CANVAS_PATH_LINE_TO, 2, &CanvasPathCommand::point>,
     "canvas_lineTo(c, x, y)"},
    {"canvas_bezierCurveTo", 7, PathFloatsCommand<CANVAS_PATH_BEZIER, 6, &CanvasPathCommand::curve>,
     "canvas_bezierCurveTo(c, x1, y1, x2, y2, x3, y3)"},
    {"canvas_arcTo", 6, PathFloatsCommand<CANVAS_PATH_ARC_TO, 5, &CanvasPathCommand::arcTo>,
     "canvas_arcTo(c, x1, y1, x2, y2, r)"},
    {"canvas_arc", 7, Fn_Arc, "canvas_arc(c, x, y, r, start, end, ccw)"},
    {"canvas_rect", 5, PathFloatsCommand<CANVAS_PATH_RECT, 4, &CanvasPathCommand::rect>,
     "canvas_rect(c, x, y, width, height)"},
    {"canvas_isPointInPath", 3, Fn_IsPointInPath, "canvas_isPointInPath(c, x, y)"},
    {"canvas_stroke", 1, SimpleCommand<CANVAS_STROKE>, "canvas_stroke(c)"},
    {"canvas_strokePath", 2, PathDraw<CANVAS_STROKE>, "canvas_strokePath(c, path)"},
    {"canvas_fill", 1, SimpleCommand<CANVAS_FILL>, "canvas_fill(c)"},
    {"canvas_fillPath", 2, PathDraw<CANVAS_FILL>, "canvas_fillPath(c, path)"},
    {"canvas_fillText", 5, Fn_FillText, "canvas_fillText(c, text, x, y, maxWidth)"},
    {"canvas_addHitRegion", 3, Fn_AddHitRegion, "canvas_addHitRegion(c, path, id)"},
    {"canvas_drawImage", 4, ImageCommand<CANVAS_DRAW_IMAGE, 2, &CanvasCommand::point>,
     "canvas_drawImage(c, name, x, y)"},
    {"canvas_drawImageScaled", 6, ImageCommand<CANVAS_DRAW_IMAGE_SCALED, 4, &CanvasCommand::rect>,
     "canvas_drawImageScaled(c, name, x, y, w, h)"},
    {"canvas_setImageStyle", 2, ColourCommand<CANVAS_IMAGE_COLOUR>, "canvas_setImageStyle(c, style)"},
    {"image_getDimensions", 1, Fn_ImageDimensions, "image_getDimensions(name)"},
};
static_assert(sizeof kEntries / sizeof kEntries[0] == 44, "44 built-ins");

struct Constant {
  const char* name;
  int32_t value;
};
const Constant kConstants[] = {
    {"textAlignLeft", 0},      {"textAlignCenter", 1},   {"textAlignRight", 2},
    {"textBaselineBottom", 0}, {"textBaselineMiddle", 1}, {"textBaselineTop", 2},
    {"lineCapButt", 0},        {"lineCapRound", 1},      {"lineCapSquare", 2},
};

Parser_Value g_constants[9];

}  // namespace


void Canvas_RegisterLibrary(Parser_Machine* machine) {
  if (!machine) return;
  Parser_RegisterCustomType(machine, &g_gradientType);
  Parser_RegisterCustomType(machine, &g_pathType);
  for (const Entry& e : kEntries)
    Parser_DefineFunction(machine, e.name, e.arguments, e.handler, kFunctionFlags, e.signature, "Canvas");
  for (int32_t i = 0; i < 9; i++) {
    g_constants[i].init();
    g_constants[i].setInt(kConstants[i].value);
    Parser_DefineVariable(machine, kConstants[i].name, &g_constants[i], 1, kConstantFlags, SYMBOL_VALUES,
                          kConstants[i].name, "Canvas");
  }
}

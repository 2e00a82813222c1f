// Object, Vector and Color built-ins: finding and changing runtime objects,
// calling their functions, polylines and colour words.
#include <cmath>
#include <cstring>

#include "platform/mathtables.h"
#include "window/window.h"
#include "runtime/builtins_runtime.h"
#include "runtime/object.h"
#include "script/builtins.h"
#include "script/services.h"
#include "script/symbol.h"
#include "script/value.h"

namespace {

bool IsNumber(const Parser_Value* v) { return v->type == PARSER_INT || v->type == PARSER_FLOAT; }

SCOPE* ScopeOf(const Parser_Value* v) {
  if (v->custom != &Orvex_ScopeType) return nullptr;
  return Orvex_ScopeType.scopeOf(v);
}

WINDOW* WindowOf(const Parser_Value* v) {
  SCOPE* s = ScopeOf(v);
  return s && s->window && Window_IsValid(s->window) ? s->window : nullptr;
}

void PushScope(Parser_Machine* machine, SCOPE* scope) {
  if (!scope) return Parser_PushInt(machine, 0);
  Parser_Value* r = Parser_PushValues(machine, 1);
  if (r && !Orvex_ScopeType.makeValue(r, scope)) r->setInt(0);
}

const char* TextOf(const Parser_Value* v) { return v->type == PARSER_STRING ? v->str()->c_str() : nullptr; }

#define ARGS(count)                                                    \
  Parser_Item* args[count];                                            \
  if (!Builtin_GetArguments(machine, operands, n, count, args)) return; \
  auto V = [machine, &args](int32_t i) { return Parser_ItemValues(machine, args[i]); }

void Obj_Getobjectrect(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  WINDOW* w = WindowOf(V(0));
  if (!w) return Parser_PushInt(machine, 0);
  Parser_Value* r = Parser_PushValues(machine, 4);
  if (!r) return;
  r[0].setInt(w->rect.x);
  r[1].setInt(w->rect.y);
  r[2].setInt(w->rect.width);
  r[3].setInt(w->rect.height);
}

void Obj_Setobjectrect(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  WINDOW* w = WindowOf(V(0));
  const Parser_Value* rect = V(1);
  bool numbers = args[1]->count() >= 4;
  for (int32_t i = 0; numbers && i < 4; i++) numbers = IsNumber(&rect[i]);
  if (w && numbers) {
    Window_SetRect(w, rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt(), w->layout.flags);
    if (WINDOW* parent = Window_GetParent(w)) Window_Invalidate(parent, 1);
  }
  Parser_PushRecord(machine, *args[1]);
}

void Obj_Getattribute(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  WINDOW* w = WindowOf(V(0));
  const char* name = TextOf(V(1));
  if (!w || !name || !machine->services) return Parser_PushInt(machine, 0);
  Parser_Value values[PARSER_MAX_LIST];
  for (Parser_Value& v : values) v.init();
  int32_t count = PARSER_MAX_LIST;
  const int32_t ok = machine->services->getAttributeValues(static_cast<OBJECT*>(w), name, values, &count);
  if (!ok || count < 1) {
    Parser_ReleaseValues(values, PARSER_MAX_LIST);
    return Parser_PushInt(machine, 0);
  }
  if (count > PARSER_MAX_LIST) count = PARSER_MAX_LIST;
  Parser_Value* r = Parser_PushValues(machine, count);
  for (int32_t i = 0; r && i < count; i++) r[i].move(&values[i]);
  Parser_ReleaseValues(values, PARSER_MAX_LIST);
}

void Obj_Setattribute(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  WINDOW* w = WindowOf(V(0));
  const char* name = TextOf(V(1));
  if (w && Parser_IsTrue(V(0)) && name && machine->services) {
    machine->services->setAttributeValues(static_cast<OBJECT*>(w), name, V(2), args[2]->count());
  }
  Parser_PushRecord(machine, *args[2]);
}

void Obj_Getfirst(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  SCOPE* s = ScopeOf(V(0));
  PushScope(machine, s ? s->firstChild() : nullptr);
}

void Obj_Getnext(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  SCOPE* s = ScopeOf(V(0));
  PushScope(machine, s ? s->nextSibling() : nullptr);
}

void Obj_Getparent(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  SCOPE* s = ScopeOf(V(0));
  PushScope(machine, s ? s->parentScope() : nullptr);
}

void Obj_Selecttab(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  WINDOW* w = WindowOf(V(0));
  if (!w || !IsNumber(V(1))) return Parser_PushInt(machine, 0);
  const int32_t index = V(1)->toInt();
  WINDOW* child = w->first;
  for (int32_t i = 0; child && i < index; i++) child = child->next;
  if (index < 0 || !child) return Parser_PushInt(machine, 0);
  Window_SendMessage(w, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(child), 0, 0);
  Parser_PushInt(machine, 1);
}

void Obj_Findobject(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  const char* name = TextOf(V(0));
  SCOPE* from = machine->currentScope;
  SCOPE* s = name && from ? from->findPath(name) : nullptr;
  PushScope(machine, s && s->window ? s : nullptr);
}

void Obj_Findchild(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  SCOPE* s = ScopeOf(V(0));
  const char* name = TextOf(V(1));
  SCOPE* child = s && name ? s->findChild(name) : nullptr;
  PushScope(machine, child && child->window ? child : nullptr);
}

void Obj_Getobject(Parser_Machine* machine, const Parser_Word*, int32_t) {
  SCOPE* s = machine->currentScope;
  OBJECT* root = machine->services ? machine->services->rootObject() : nullptr;
  PushScope(machine, s && s->window && s->window != root ? s : nullptr);
}

SYMBOL* FindFrom(Parser_Machine* machine, const Parser_Value* object, const Parser_Value* name) {
  SCOPE* s = ScopeOf(object);
  const char* text = TextOf(name);
  (void)machine;
  return s && text ? Parser_FindSymbol(s, text) : nullptr;
}

void Obj_Setexpression(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  SYMBOL* sym = FindFrom(machine, V(0), V(1));
  if (!sym || (sym->flags & (SYMBOL_CALLABLE | SYMBOL_READONLY)) || !sym->values) return Parser_PushInt(machine, 0);
  const int32_t have = args[2]->count();
  if (!(sym->flags & SYMBOL_FIXEDLENGTH)) {
    sym->reserve(have);
    if (!sym->values) return Parser_PushInt(machine, 0);
  }
  int32_t count = (sym->flags & SYMBOL_FIXEDLENGTH) ? sym->length : (sym->storeLimit < have ? sym->storeLimit : have);
  // Nothing to write (an empty symbol or value): nothing changes.
  if (count <= 0 || have <= 0) return Parser_PushInt(machine, 0);
  const Parser_Value* source = V(2);
  for (int32_t i = 0; i < count; i++) {
    const Parser_Value* v = &source[i % have];
    if (sym->valueKind == SYMBOL_VALUES) {
      static_cast<Parser_Value*>(sym->values)[i].assign(v);
    } else {
      static_cast<float*>(sym->values)[i] = v->toFloat();
    }
  }
  if (sym->onChange) sym->onChange(sym, -1, count);
  Parser_PushRecord(machine, *args[2]);
}

void Obj_Getexpression(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  SYMBOL* sym = FindFrom(machine, V(0), V(1));
  if (!sym || (sym->flags & SYMBOL_CALLABLE) || !sym->values || sym->length < 1) return Parser_PushInt(machine, 0);
  const int32_t count = sym->length > PARSER_MAX_LIST ? PARSER_MAX_LIST : sym->length;
  Parser_Value* r = Parser_PushValues(machine, count);
  for (int32_t i = 0; r && i < count; i++) {
    if (sym->valueKind == SYMBOL_VALUES) {
      r[i].assign(&static_cast<Parser_Value*>(sym->values)[i]);
    } else {
      r[i].setFloat(static_cast<float*>(sym->values)[i]);
    }
  }
}

void Invoke(Parser_Machine* machine, const Parser_Word* operands, int32_t n, int32_t count) {
  Parser_Item* args[10];
  if (!Builtin_GetArguments(machine, operands, n, 2 + count, args)) return;
  SYMBOL* sym = FindFrom(machine, Parser_ItemValues(machine, args[0]), Parser_ItemValues(machine, args[1]));
  if (!sym || !(sym->flags & SYMBOL_CALLABLE) || sym->argumentCount != count) return Parser_PushInt(machine, 0);
  Parser_Call(machine, sym, operands + 2, count);
}

#define INVOKE(k) \
  void Obj_Invoke##k(Parser_Machine* m, const Parser_Word* o, int32_t n) { Invoke(m, o, n, k); }
INVOKE(0)
INVOKE(1)
INVOKE(2)
INVOKE(3)
INVOKE(4)
INVOKE(5)
INVOKE(6)
INVOKE(7)
INVOKE(8)

void Obj_Show(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  WINDOW* w = WindowOf(V(0));
  if (!w || !IsNumber(V(1))) return Parser_PushInt(machine, 0);
  const bool visible = Parser_IsTrue(V(1));
  Window_Show(w, visible ? 1 : 0, 0);
  if (visible) Window_Enable(w, 1);
  Parser_PushInt(machine, 1);
}

void Obj_Selectinterface(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  Parser_Services* s = machine->services;
  if (!s) return Parser_PushInt(machine, 0);
  OBJECT* found = nullptr;
  if (IsNumber(V(0))) {
    const int32_t count = s->interfaceCount();
    if (count <= 0) return Parser_PushInt(machine, 0);
    int32_t index = V(0)->toInt() % count;
    if (index < 0) index = 0;
    found = s->findInterfaceByIndex(index);
  } else if (const char* name = TextOf(V(0))) {
    found = s->findInterfaceByName(name, nullptr);
  }
  if (!found) return Parser_PushInt(machine, 0);
  s->selectInterface(found);
  Parser_PushInt(machine, 1);
}

void Obj_Getattributelist(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(1);
  WINDOW* w = WindowOf(V(0));
  const char* names[PARSER_MAX_LIST];
  const int32_t count =
      w && machine->services ? machine->services->attributeNames(static_cast<OBJECT*>(w), names, PARSER_MAX_LIST) : 0;
  if (count <= 0) return Parser_PushInt(machine, 0);
  Parser_Value* r = Parser_PushValues(machine, count);
  for (int32_t i = 0; r && i < count; i++) r[i].setText(names[i]);
}

// ---------------------------------------------------------------------------
// Vector and Color.

void Vec_Breakpointat(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  const Parser_Value* x = V(0);
  const Parser_Value* y = V(1);
  const int32_t last = (args[0]->last < args[1]->last ? args[0]->last : args[1]->last);
  float p = V(2)->toFloat();
  p = p >= 0.0f ? (p <= 1.0f ? p : 1.0f) : 0.0f;
  double total = 0.0;
  double lengths[PARSER_MAX_LIST];
  for (int32_t i = 0; i < last; i++) {
    const double dx = x[i + 1].toFloat() - x[i].toFloat(), dy = y[i + 1].toFloat() - y[i].toFloat();
    lengths[i] = std::sqrt(dx * dx + dy * dy);
    total += lengths[i];
  }
  Parser_Value* r = Parser_PushValues(machine, 2);
  if (!r) return;
  if (last == 0 || !(total > 0.0)) {
    r[0].assign(&x[0]);
    r[1].assign(&y[0]);
    return;
  }
  int32_t k = last - 1;
  double start = 0.0;
  for (int32_t i = 0; i < last; i++) {
    const double end = start + lengths[i] / total;
    if (end > p) {
      k = i;
      break;
    }
    if (i < last - 1) start = end;
  }
  const double len = lengths[k] / total;
  const double t = len > 0.0 ? (p - start) / len : 0.0;
  r[0].setFloat(float(x[k].toFloat() * (1.0 - t) + x[k + 1].toFloat() * t));
  r[1].setFloat(float(y[k].toFloat() * (1.0 - t) + y[k + 1].toFloat() * t));
}

// The length of the result: the longest argument (ties to the earlier one).
int32_t Longest(Parser_Item* const* args) {
  int32_t count = args[0]->count();
  if (args[1]->count() > count) count = args[1]->count();
  if (args[2]->count() > count) count = args[2]->count();
  return count;
}

void Color_Rgb(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  const int32_t count = Longest(args);
  Parser_Value* r = Parser_PushValues(machine, count);
  for (int32_t i = 0; r && i < count; i++) {
    const int32_t red = Math_FloatToInt(V(0)[i % args[0]->count()].toFloat() * 127.0);
    const int32_t green = Math_FloatToInt(V(1)[i % args[1]->count()].toFloat() * 127.0);
    const int32_t blue = Math_FloatToInt(V(2)[i % args[2]->count()].toFloat() * 127.0);
    r[i].setInt(int32_t((uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue)));
  }
}

void Color_Hsv(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  const int32_t count = Longest(args);
  Parser_Value* r = Parser_PushValues(machine, count);
  for (int32_t i = 0; r && i < count; i++) {
    const float h = Math_Clamp01(V(0)[i % args[0]->count()].toFloat());
    const float s = Math_Clamp01(V(1)[i % args[1]->count()].toFloat());
    const float v = Math_Clamp01(V(2)[i % args[2]->count()].toFloat());
    const int32_t u = Math_FloatToInt(h * 360.0) % 360;
    const int32_t sector = (u / 60) % 6;
    const float f = float(u) / 60.0f - float(sector);
    const float P = (1.0f - s) * v, Q = (1.0f - f * s) * v, T = (1.0f - (1.0f - f) * s) * v;
    const float table[6][3] = {{v, T, P}, {Q, v, P}, {P, v, T}, {P, Q, v}, {T, P, v}, {v, P, Q}};
    const float* rgb = table[sector];
    r[i].setInt(int32_t((uint32_t(Math_FloatToInt(rgb[0] * 127.0)) << 16) | (uint32_t(Math_FloatToInt(rgb[1] * 127.0)) << 8) |
                        uint32_t(Math_FloatToInt(rgb[2] * 127.0))));
  }
}

constexpr uint32_t kObj = SYMBOL_CALLABLE | 0x8;
constexpr uint32_t kPure = SYMBOL_CALLABLE | 0x4;

const Parser_BuiltinEntry kObjectTable[] = {
    {"getobjectrect", 1, Obj_Getobjectrect, kObj, "getobjectrect(object)", "Object"},
    {"setobjectrect", 2, Obj_Setobjectrect, kObj, "setobjectrect(object, rect[])", "Object"},
    {"getattribute", 2, Obj_Getattribute, kObj, "getattribute(object, name)", "Object"},
    {"setattribute", 3, Obj_Setattribute, kObj, "setattribute(object, name, value)", "Object"},
    {"getfirst", 1, Obj_Getfirst, kObj, "getfirst(object)", "Object"},
    {"getnext", 1, Obj_Getnext, kObj, "getnext(object)", "Object"},
    {"getparent", 1, Obj_Getparent, kObj, "getparent(object)", "Object"},
    {"selecttab", 2, Obj_Selecttab, kObj, "selecttab(object, index)", "Object"},
    {"findobject", 1, Obj_Findobject, kObj, "findobject(name)", "Object"},
    {"findchild", 2, Obj_Findchild, kObj, "findchild(object, name)", "Object"},
    {"getobject", 0, Obj_Getobject, kObj, "getobject()", "Object"},
    {"setexpression", 3, Obj_Setexpression, kObj, "setexpression(object, name, value)", "Object"},
    {"getexpression", 2, Obj_Getexpression, kObj, "getexpression(object, name)", "Object"},
    {"invoke", 2, Obj_Invoke0, kObj, "invoke(object, name)", "Object"},
    {"invoke1", 3, Obj_Invoke1, kObj, "invoke1(object, name, arg1)", "Object"},
    {"invoke2", 4, Obj_Invoke2, kObj, "invoke2(object, name, arg1, arg2)", "Object"},
    {"invoke3", 5, Obj_Invoke3, kObj, "invoke3(object, name, arg1, arg2, arg3)", "Object"},
    {"invoke4", 6, Obj_Invoke4, kObj, "invoke4(object, name, arg1, arg2, arg3, arg4)", "Object"},
    {"invoke5", 7, Obj_Invoke5, kObj, "invoke5(object, name, arg1, arg2, arg3, arg4, arg5)", "Object"},
    {"invoke6", 8, Obj_Invoke6, kObj, "invoke6(object, name, arg1, arg2, arg3, arg4, arg5, arg6)", "Object"},
    {"invoke7", 9, Obj_Invoke7, kObj, "invoke7(object, name, arg1, arg2, arg3, arg4, arg5, arg6, arg7)", "Object"},
    {"invoke8", 10, Obj_Invoke8, kObj, "invoke8(object, name, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8)",
     "Object"},
    {"show", 2, Obj_Show, kObj, "show(object, visible)", "Object"},
    {"selectinterface", 1, Obj_Selectinterface, kObj, "selectinterface(interface)", "Object"},
    {"getattributelist", 1, Obj_Getattributelist, kObj, "getattributelist(objet)", "Object"},
};

const Parser_BuiltinEntry kColorTable[] = {
    {"breakpointat", 3, Vec_Breakpointat, kPure, "breakpointat(x[], y[], phase)", "Vector"},
    {"RGB", 3, Color_Rgb, kPure, "RGB(r, g, b)", "Color"},
    {"HSV", 3, Color_Hsv, kPure, "HSV(h, s, v)", "Color"},
};

}  // namespace

void Builtin_RegisterObjectFunctions(Parser_Machine* machine) {
  for (const Parser_BuiltinEntry& e : kObjectTable) {
    Parser_DefineFunction(machine, e.name, e.argumentCount, e.handler, e.flags, e.signature, e.category);
  }
}

void Builtin_RegisterColorFunctions(Parser_Machine* machine) {
  for (const Parser_BuiltinEntry& e : kColorTable) {
    Parser_DefineFunction(machine, e.name, e.argumentCount, e.handler, e.flags, e.signature, e.category);
  }
}

// The Vector built-ins: sizes, sums, resampling and rearranging of value
// lists. New lists are pushed above the arguments; in-place functions give
// back the item of their first argument.
#include <cmath>
#include <cstdint>

#include "platform/saturate.h"
#include "script/builtins.h"

namespace {

// toInt of a list size argument clamped to 1..256.
int32_t ListSize(const Parser_Value* v) {
  int32_t n = v->toInt();
  if (n < 1) return 1;
  if (n > PARSER_MAX_LIST) return PARSER_MAX_LIST;
  return n;
}

}  // namespace

// sizeof(x): the integer number of values of x.
void Vector_Sizeof(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[1];
  if (!Builtin_GetArguments(machine, operands, n, 1, args)) return;
  Parser_PushInt(machine, args[0]->count());
}

// sumof(x): from the last value to the first, integers add into an integer
// sum until the first float; from then on the sum is a float. Other values
// are skipped.
void Vector_Sumof(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[1];
  if (!Builtin_GetArguments(machine, operands, n, 1, args)) return;
  const Parser_Value* x = Parser_ItemValues(machine, args[0]);
  uint32_t intSum = 0;
  float floatSum = 0.0f;
  bool isFloat = false;
  for (int32_t i = args[0]->count() - 1; i >= 0; --i) {
    if (x[i].type == PARSER_INT) {
      if (isFloat)
        floatSum += float(x[i].intValue());
      else
        intSum += uint32_t(x[i].intValue());
    } else if (x[i].type == PARSER_FLOAT) {
      if (!isFloat) {
        isFloat = true;
        floatSum = float(int32_t(intSum));
      }
      floatSum += x[i].floatValue();
    }
  }
  Parser_Value* r = Parser_PushValues(machine, 1);
  if (!r) return;
  if (isFloat)
    r->setFloat(floatSum);
  else
    r->setInt(int32_t(intSum));
}

// firstof(x): the index of the first true value, or the length of x.
void Vector_Firstof(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[1];
  if (!Builtin_GetArguments(machine, operands, n, 1, args)) return;
  const Parser_Value* x = Parser_ItemValues(machine, args[0]);
  int32_t count = args[0]->count();
  int32_t i = 0;
  while (i < count && !Parser_IsTrue(&x[i])) ++i;
  Parser_PushInt(machine, i);
}

// stretch(x, size): x resampled to size values (1..256): averaged when it
// shrinks, linearly interpolated when it grows.
void Vector_Stretch(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[2];
  if (!Builtin_GetArguments(machine, operands, n, 2, args)) return;
  const Parser_Value* size = Parser_ItemValues(machine, args[1]);
  if (!size->isNumber()) {
    Parser_PushInt(machine, 0);
    return;
  }
  int32_t count = ListSize(size);
  int32_t length = args[0]->count();
  const Parser_Value* x = Parser_ItemValues(machine, args[0]);
  Parser_Value* r = Parser_PushValues(machine, count);
  if (!r) return;
  // The arguments lie below the value top, the result above: no overlap.
  if (length > count) {
    float factor = float(count) / float(length);
    for (int32_t i = 0; i < count; ++i) r[i].setFloat(0.0f);
    for (int32_t i = 0; i < length; ++i) {
      int32_t at = int32_t(int64_t(i) * count / length);
      r[at].setFloat(r[at].floatValue() + x[i].toFloat() * factor);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    float t = count == 1 ? 0.0f : float(i) * float(length - 1) / float(count - 1);
    int32_t e = Math_FloatToInt(t);
    if (e < length - 1) {
      float f = t - float(e);
      r[i].assign(&x[e]);
      r[i].blend(1.0f - f, &x[e + 1], f);
    } else {
      r[i].setFloat(x[length - 1].toFloat());
    }
  }
}

// set(x, val, pos): every number p of pos that is an index of x gets a copy
// of the first value of val. In place on x.
void Vector_Set(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[3];
  if (!Builtin_GetArguments(machine, operands, n, 3, args)) return;
  Parser_Value* x = Parser_ItemValues(machine, args[0]);
  const Parser_Value* val = Parser_ItemValues(machine, args[1]);
  const Parser_Value* pos = Parser_ItemValues(machine, args[2]);
  for (int32_t i = 0; i < args[2]->count(); ++i) {
    if (!pos[i].isNumber()) continue;
    int32_t p = pos[i].toInt();
    if (p >= 0 && p <= args[0]->last) x[p].assign(val);
  }
  Parser_PushRecord(machine, *args[0]);
}

// replace(x, val, pos): the values of val copied into x from position pos
// on, as far as x reaches. In place on x.
void Vector_Replace(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[3];
  if (!Builtin_GetArguments(machine, operands, n, 3, args)) return;
  Parser_Value* x = Parser_ItemValues(machine, args[0]);
  const Parser_Value* val = Parser_ItemValues(machine, args[1]);
  const Parser_Value* pos = Parser_ItemValues(machine, args[2]);
  if (pos->isNumber()) {
    int32_t p = pos->toInt();
    for (int32_t i = 0; p >= 0 && i < args[1]->count() && p + int64_t(i) <= args[0]->last; ++i)
      x[p + i].assign(&val[i]);
  }
  Parser_PushRecord(machine, *args[0]);
}

// fill(threshold, val, size): size values (1..256); the first
// trunc(threshold * size) are copies of val's first value, the rest the
// integer 0.
void Vector_Fill(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[3];
  if (!Builtin_GetArguments(machine, operands, n, 3, args)) return;
  const Parser_Value* threshold = Parser_ItemValues(machine, args[0]);
  const Parser_Value* val = Parser_ItemValues(machine, args[1]);
  const Parser_Value* size = Parser_ItemValues(machine, args[2]);
  if (!threshold->isNumber() || !size->isNumber()) {
    Parser_PushInt(machine, 0);
    return;
  }
  int32_t count = ListSize(size);
  float t = threshold->toFloat();
  if (t < 0.0f)
    t = 0.0f;
  else if (t > 1.0f)
    t = 1.0f;
  int32_t filled = Math_FloatToInt(double(t * float(count)));
  Parser_Value* r = Parser_PushValues(machine, count);
  if (!r) return;
  for (int32_t i = 0; i < count; ++i) {
    if (i < filled)
      r[i].assign(val);
    else
      r[i].setInt(0);
  }
}

// diff(x): from the last value down to the second, each minus the value
// before it; the first stays. In place on x.
void Vector_Diff(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[1];
  if (!Builtin_GetArguments(machine, operands, n, 1, args)) return;
  Parser_Value* x = Parser_ItemValues(machine, args[0]);
  for (int32_t i = args[0]->last; i >= 1; --i) Parser_BinaryOp(&x[i], OP_SUB, &x[i - 1], false);
  Parser_PushRecord(machine, *args[0]);
}

namespace {

// Interleaves lists into a new item of at most 256 values; a used-up list
// is skipped. The values are copied, not moved: an argument may view a
// local's own values (the result of a store), which must stay intact.
void Interleave(Parser_Machine* machine, Parser_Item** lists, int32_t listCount) {
  int32_t total = 0;
  int32_t longest = 0;
  for (int32_t k = 0; k < listCount; ++k) {
    total += lists[k]->count();
    if (lists[k]->count() > longest) longest = lists[k]->count();
  }
  if (total > PARSER_MAX_LIST) total = PARSER_MAX_LIST;
  Parser_Value* r = Parser_PushValues(machine, total);
  if (!r) return;
  int32_t out = 0;
  for (int32_t i = 0; i < longest && out < total; ++i) {
    for (int32_t k = 0; k < listCount && out < total; ++k) {
      if (i > lists[k]->last) continue;
      r[out++].assign(Parser_ItemValues(machine, lists[k]) + i);
    }
  }
}

}  // namespace

// interlace(x, y): x[0], y[0], x[1], y[1], ...; the rest of the longer list
// follows.
void Vector_Interlace(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[2];
  if (!Builtin_GetArguments(machine, operands, n, 2, args)) return;
  Interleave(machine, args, 2);
}

// interlace3(x, y, z): the same with three lists.
void Vector_Interlace3(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[3];
  if (!Builtin_GetArguments(machine, operands, n, 3, args)) return;
  Interleave(machine, args, 3);
}

// wrap(x, size): size values (1..256) taken from x in order, starting again
// at x[0] after the last.
void Vector_Wrap(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[2];
  if (!Builtin_GetArguments(machine, operands, n, 2, args)) return;
  int32_t count = ListSize(Parser_ItemValues(machine, args[1]));
  int32_t length = args[0]->count();
  const Parser_Value* x = Parser_ItemValues(machine, args[0]);
  Parser_Value* r = Parser_PushValues(machine, count);
  if (!r) return;
  for (int32_t i = 0; i < count; ++i) r[i].assign(&x[i % length]);
}

// nonnull(x): the integer indices of the true values of x, or the single
// integer 0 when there is none.
void Vector_Nonnull(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[1];
  if (!Builtin_GetArguments(machine, operands, n, 1, args)) return;
  const Parser_Value* x = Parser_ItemValues(machine, args[0]);
  int32_t indices[PARSER_MAX_LIST];
  int32_t count = 0;
  for (int32_t i = 0; i < args[0]->count() && count < PARSER_MAX_LIST; ++i)
    if (Parser_IsTrue(&x[i])) indices[count++] = i;
  if (count == 0) {
    Parser_PushInt(machine, 0);
    return;
  }
  Parser_Value* r = Parser_PushValues(machine, count);
  if (!r) return;
  for (int32_t i = 0; i < count; ++i) r[i].setInt(indices[i]);
}

// subarray(x, start, length): a window over x's own values. A negative start
// counts from the end by adding the last index (and stops at the first
// value); a start past the end becomes the last index. A length of 0, or one
// that would pass the end, gives the rest; a negative length shortens the
// rest, leaving at least one value.
void Vector_Subarray(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[3];
  if (!Builtin_GetArguments(machine, operands, n, 3, args)) return;
  Parser_Item x = *args[0];
  int64_t last = x.last;
  int64_t s = Parser_ItemValues(machine, args[1])->toInt();
  if (s < 0) s += last;
  if (s < 0) s = 0;
  if (s > last) s = last;
  int64_t l = Parser_ItemValues(machine, args[2])->toInt();
  int64_t rest = last + 1 - s;
  int64_t count;
  if (l == 0 || (l > 0 && s + l > last + 1))
    count = rest;
  else if (l > 0)
    count = l;
  else
    count = rest + l;
  if (count < 1) count = 1;
  Parser_Item window;
  window.first = x.first + int32_t(s);
  window.last = int32_t(count) - 1;
  Parser_PushRecord(machine, window);
}

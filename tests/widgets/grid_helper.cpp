#include "grid_helper.h"

#include "script/value.h"
#include "widgets/widget.h"

namespace gridtest {

void Recorder::notify(const Parser_Value* values, const int32_t*, int32_t count) {
  log_->push_back(name_ + " " + (count > 0 ? std::to_string(values[0].toInt()) : std::string("-")));
}

bool Subscribe(WINDOW* widget, const char* notification, Recorder* recorder) {
  Notification* n = OBJECT::findNotification(Object_From(widget), notification);
  if (!n) return false;
  n->subscribers.append(recorder);
  return true;
}

float Element(RuntimeExpression* variable, int32_t i) {
  if (!variable || i < 0 || i >= variable->capacity()) return -1000.0f;
  return Widget_FreshFloats(variable)[i];  // the current value
}

std::vector<float> Elements(RuntimeExpression* variable) {
  std::vector<float> out;
  if (!variable) return out;
  for (int32_t i = 0; i < variable->count() && i < variable->capacity(); i++) out.push_back(Widget_FreshFloats(variable)[i]);
  return out;
}

void CellCentre(WINDOW* widget, int32_t top, int32_t rows, int32_t columns, int32_t r, int32_t c, int32_t* x,
                int32_t* y) {
  Rect s;
  Window_GetScreenRect(widget, &s);
  int32_t gh = s.height - top;
  *x = s.x + (c * s.width / columns + (c + 1) * s.width / columns) / 2;
  *y = s.y + top + (r * gh / rows + (r + 1) * gh / rows) / 2;
}

int32_t SetInts(WINDOW* widget, const char* name, const std::vector<int32_t>& values) {
  std::vector<Parser_Value> v(values.size());
  for (size_t i = 0; i < values.size(); i++) {
    v[i].init();
    v[i].setInt(values[i]);
  }
  int32_t count = int32_t(values.size());
  return OBJECT::setAttributeValues(widget, name, v.data(), &count);
}

int32_t SetTexts(WINDOW* widget, const char* name, const std::vector<std::string>& values) {
  std::vector<Parser_Value> v(values.size());
  for (size_t i = 0; i < values.size(); i++) {
    v[i].init();
    v[i].setText(values[i].c_str());
  }
  int32_t count = int32_t(values.size());
  int32_t r = OBJECT::setAttributeValues(widget, name, v.data(), &count);
  for (Parser_Value& x : v) x.release();
  return r;
}

bool GetInts(WINDOW* widget, const char* name, int32_t asked, std::vector<int32_t>* out) {
  std::vector<Parser_Value> v(static_cast<size_t>(asked));
  for (Parser_Value& x : v) x.init();
  int32_t count = asked;
  bool ok = OBJECT::getAttributeValues(widget, name, v.data(), &count) == 1;
  out->clear();
  for (int32_t i = 0; ok && i < count; i++) out->push_back(v[size_t(i)].toInt());
  for (Parser_Value& x : v) x.release();
  return ok;
}

bool GetTexts(WINDOW* widget, const char* name, int32_t asked, std::vector<std::string>* out) {
  std::vector<Parser_Value> v(static_cast<size_t>(asked));
  for (Parser_Value& x : v) x.init();
  int32_t count = asked;
  bool ok = OBJECT::getAttributeValues(widget, name, v.data(), &count) == 1;
  out->clear();
  for (int32_t i = 0; ok && i < count; i++) {
    out->push_back(v[size_t(i)].type == PARSER_STRING && v[size_t(i)].str() ? v[size_t(i)].str()->c_str() : "?");
  }
  for (Parser_Value& x : v) x.release();
  return ok;
}

}  // namespace gridtest

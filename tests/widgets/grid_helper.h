// Test support for the grid widgets and the multiball: a notification
// recorder, element reads and the accessors called as a script calls them.
#pragma once

#include <string>
#include <vector>

#include "window/window.h"
#include "runtime/expression.h"
#include "runtime/object.h"

namespace gridtest {

// Records every firing of a notification as "name index".
class Recorder : public NotificationSubscriber {
 public:
  Recorder(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void notify(const Parser_Value* values, const int32_t* types, int32_t count) override;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// Subscribes the recorder to the object's notification; false when missing.
bool Subscribe(WINDOW* widget, const char* notification, Recorder* recorder);

// Element i of a variable's output array.
float Element(RuntimeExpression* variable, int32_t i);
// All used elements.
std::vector<float> Elements(RuntimeExpression* variable);

// The centre of cell (r, c) of a grid at the widget's screen position.
void CellCentre(WINDOW* widget, int32_t top, int32_t rows, int32_t columns, int32_t r, int32_t c, int32_t* x,
                int32_t* y);

// Accessors through setAttributeValues / getAttributeValues: ints, texts.
int32_t SetInts(WINDOW* widget, const char* name, const std::vector<int32_t>& values);
int32_t SetTexts(WINDOW* widget, const char* name, const std::vector<std::string>& values);
bool GetInts(WINDOW* widget, const char* name, int32_t asked, std::vector<int32_t>* out);
bool GetTexts(WINDOW* widget, const char* name, int32_t asked, std::vector<std::string>* out);

}  // namespace gridtest

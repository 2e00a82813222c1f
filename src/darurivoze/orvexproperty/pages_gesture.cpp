// The Gesture widget's pages. Their few controls are created one by one
// in the host (no stack, no content size); every control is one
// default-font line high plus 5. On the Behavior page a label or a
// checkbox is as wide as its caption needs (at least its usual width), and
// the four boundary fields share a row of their own across the page's
// width, so nothing is elided and nothing lies past the page's edge
// however wide the inspector is.
//
// The five number fields are EDIT boxes. An EDIT ends its edit with the
// committed text in MSG_TEXT_CHANGED (it sends MSG_CHANGE_END without a
// text), so the fields carry a custom binding that writes the attribute's
// float list from that text: the typed number replaces its one value,
// clamped to the field's range, the others stay as the widget holds them
// at that moment; a text with no number writes nothing.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "controls/button.h"
#include "controls/caption.h"
#include "controls/edit.h"
#include "controls/rgbcolor.h"
#include "darurivoze/orvexproperty/pages_own.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "graphics/bitmapfont.h"
#include "graphics/label.h"
#include "graphics/resources.h"
#include "widgets/gesture.h"

namespace {

constexpr uint32_t kConstrained = PropertyId("cons");
constexpr uint32_t kMinX = PropertyId("minx");
constexpr uint32_t kMaxX = PropertyId("maxx");
constexpr uint32_t kMinY = PropertyId("miny");
constexpr uint32_t kMaxY = PropertyId("maxy");
constexpr uint32_t kAcceleration = PropertyId("acce");
constexpr uint32_t kAxis = PropertyId("axis");
constexpr uint32_t kTransparent = PropertyId("qtra");
constexpr uint32_t kColourLabel = PropertyId("colo");
constexpr uint32_t kColour = PropertyId("rgb0");

// One value of a float attribute's list, as a field edits it.
struct FloatField {
  const char* name;
  int32_t index;
  int32_t count;
  float minimum;
  float maximum;
};

const FloatField kBoundaryFields[4] = {
    {"boundaries", 0, 4, -FLT_MAX, FLT_MAX},
    {"boundaries", 1, 4, -FLT_MAX, FLT_MAX},
    {"boundaries", 2, 4, -FLT_MAX, FLT_MAX},
    {"boundaries", 3, 4, -FLT_MAX, FLT_MAX},
};
const uint32_t kBoundaryIds[4] = {kMinX, kMaxX, kMinY, kMaxY};
const FloatField kAccelerationField = {"acceleration", 0, 1, 0.0f, 1.0f};

GESTURE* GestureOf(WINDOW* window) {
  if (!Window_IsValid(window) || !window->windowClass) return nullptr;
  if (window->windowClass->text.compareText("Gesture") != 0) return nullptr;
  return static_cast<GESTURE*>(window);
}

// The gesture a page control edits (through its binding), or null.
GESTURE* GestureOfControl(WINDOW* control) {
  PropertyBinding* binding = Inspector_getBinding(control);
  return binding ? GestureOf(Inspector_bindingTarget(binding)) : nullptr;
}

int32_t BoundaryEnabled(WINDOW* control) {
  GESTURE* g = GestureOfControl(control);
  return g && g->constrained != 0;
}

const PagesEnableRule kBoundaryRule = {BoundaryEnabled};

// The line height of the default bitmap font (0 without one) plus 5.
int32_t RowHeight() {
  Resource* font = Window_GetDefaultFont();
  const BitmapFont* bitmapFont =
      font && font->type == RESOURCE_FONT ? static_cast<const BitmapFont*>(font->data) : nullptr;
  return (bitmapFont ? BitmapFont_LineHeight(bitmapFont) : 0) + 5;
}

const float* FieldValues(GESTURE* g, const FloatField* field) {
  return field == &kAccelerationField ? &g->acceleration : g->boundaries;
}

// The committed text of an EDIT reaches the page as MSG_TEXT_CHANGED; the
// binding's data is the FloatField.
int32_t OnFloatField(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t, WINDOW*, intptr_t value,
                     string* doText, string* undoText) {
  if (message != MSG_TEXT_CHANGED || !binding) return 0;
  const FloatField* field = static_cast<const FloatField*>(binding->data);
  WINDOW* target = Inspector_bindingTarget(binding);
  GESTURE* g = GestureOf(target);
  const string* typed = reinterpret_cast<const string*>(value);
  if (!field || !g || !typed) return 0;
  double number = 0.0;
  if (!GesturePanel_ParseNumber(typed->c_str(), &number)) return 0;
  const float chosen = float(std::clamp(number, double(field->minimum), double(field->maximum)));

  // The change as the float binder writes it, from the values the widget
  // holds now.
  PropertyBinding change;
  change.name.set(field->name);
  change.target = target;
  change.targetSerial = binding->targetSerial;
  change.kind = BINDING_FLOATS;
  change.count = field->count;
  change.index = field->index;
  change.minimumFloat = field->minimum;
  change.maximumFloat = field->maximum;
  const float* stored = FieldValues(g, field);
  std::copy(stored, stored + field->count, change.floats);
  float values[4] = {};
  std::copy(stored, stored + field->count, values);
  values[field->index] = chosen;
  return Inspector_writeFloat(&change, values, field->count, doText, undoText);
}

WINDOW* Place(const char* className, const char* caption, int32_t x, int32_t y, int32_t width, int32_t height,
              WINDOW* host, uint32_t id) {
  return Window_Create(className, caption, WindowLayout_Of(x, y, width, height), host, id, WindowCreatedCallback());
}

WINDOW* BindField(WINDOW* edit, const FloatField* field, const PagesEnableRule* rule, GESTURE* g) {
  if (!edit) return nullptr;
  Inspector_bindCustom(edit, field->name, const_cast<FloatField*>(field), 0, OnFloatField, g);
  if (rule) PagesEnabling_Install(edit, rule);
  return edit;
}

// A checkbox as wide as its box and caption need, at least the width given.
WINDOW* PlaceCheckbox(const char* caption, int32_t x, int32_t y, int32_t width, int32_t L, WINDOW* host, uint32_t id) {
  WINDOW* box = Place("CHECKBOX", caption, x, y, width, L, host, id);
  if (!box) return nullptr;
  const int32_t needed = Checkbox_MeasureWidth(caption, Caption_FontSize(box), L) + 1;
  if (needed > width) Window_Resize(box, needed, L, 1);
  return box;
}

// Widens a label to its text and a small gap before the control beside it
// when they need more than the width given; answers the label's width (the
// width given without a label).
int32_t WidthOfLabel(WINDOW* label, int32_t width) {
  if (!label) return width;
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(Caption_FontSize(label));
  const int32_t needed = svPomelBridge::FontMetrics_MeasureLargest(metrics, {label->text.c_str()}).width + 4;
  if (needed > width) Window_Resize(label, needed, Window_GetHeight(label), 1);
  return Window_GetWidth(label);
}

// Quarter i of a row across the host: 6 pixels from the host's edges, 4
// between neighbours, widths within a pixel of each other.
WINDOW* PlaceQuarter(WINDOW* host, uint32_t id, int32_t i, int32_t y, int32_t L) {
  const int32_t span = std::max(4, Window_GetClientWidth(host) - 12) + 4;
  const int32_t left = 6 + i * span / 4, right = 6 + (i + 1) * span / 4 - 4;
  return Place("EDIT", "", left, y, std::max(1, right - left), L, host, id);
}

void ShowNumber(WINDOW* field, float value) {
  // One shared scratch text for the formatting.
  static cstring<64> scratch;
  scratch.printf("%.2f", double(value));
  if (Edit_From(field)) Window_SetText(field, scratch.c_str());
}

// The swatch's guard: a swatch that goes while a colour is dragged (its
// pop-up open during a rebuild) never ends the change, so the gesture's
// live colour is put back to the stored one.
struct SwatchGuard {
  WINDOW* gesture;
  uint64_t serial;
};

cstring<16> GuardKey() {
  cstring<16> key;
  key.set("GESTSWATCH");
  return key;
}

intptr_t SwatchProc(WINDOW* control, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_DESTROY) {
    const cstring<16> key = GuardKey();
    SwatchGuard* guard = static_cast<SwatchGuard*>(Window_GetProperty(control, key));
    Window_SetProperty(control, key, nullptr);
    if (guard && Window_IsAlive(guard->gesture, guard->serial)) {
      if (GESTURE* g = GestureOf(guard->gesture); g && g->drawColor != uint32_t(g->color)) {
        g->drawColor = uint32_t(g->color);
        Window_Redraw(g);
      }
    }
    delete guard;
  }
  return Window_CallClassProc(control, message, a, b, c);
}

}  // namespace

int32_t GesturePanel_ParseNumber(const char* text, double* out) {
  if (!text || !out) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The number's extent: digits, an optional fraction, an optional exponent.
  const char* start = p;
  int32_t digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  if (digits == 0) return 0;
  bool tinyExponent = false;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    bool minus = false;
    if (*e == '+' || *e == '-') minus = *e++ == '-';
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
      tinyExponent = minus;
    }
  }
  double value = 0.0;
  const auto result = std::from_chars(start, p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = tinyExponent ? 0.0 : DBL_MAX;
  } else if (result.ec != std::errc() || !std::isfinite(value)) {
    return 0;
  }
  *out = negative ? -value : value;
  return 1;
}

const PropertyPage Gesture_BehaviorTable = Page_Placed();
const PropertyPage Gesture_PropertiesTable = Page_Placed();

int32_t Gesture_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create) {
  GESTURE* g = item ? GestureOf(item->window) : nullptr;
  if (!Window_IsValid(host) || !g) return 1;
  if (create) {
    const int32_t L = RowHeight();
    if (WINDOW* c = PlaceCheckbox("Constrained", 6, 10, 100, L, host, kConstrained)) {
      Inspector_bindFlag(c, "constrained", uint32_t(g->constrained), 1, g);
    }
    for (int32_t i = 0; i < 4; ++i) {
      BindField(PlaceQuarter(host, kBoundaryIds[i], i, L + 11, L), &kBoundaryFields[i], &kBoundaryRule, g);
    }
    const int32_t labelWidth = WidthOfLabel(Place("STATIC", "Acceleration", 6, 2 * L + 12, 70, L, host, 0), 70);
    BindField(Place("EDIT", "", 6 + labelWidth, 2 * L + 12, 70, L, host, kAcceleration), &kAccelerationField, nullptr,
              g);
    if (WINDOW* c = PlaceCheckbox("Per-axis speed", 6, 3 * L + 13, 120, L, host, kAxis)) {
      Inspector_bindFlag(c, "axis", uint32_t(g->axis), 1, g);
    }
  }
  Checkbox_SetChecked(Window_FindById(host, kConstrained), g->constrained);
  ShowNumber(Window_FindById(host, kAcceleration), g->acceleration);
  for (int32_t i = 0; i < 4; ++i) {
    WINDOW* field = Window_FindById(host, kBoundaryIds[i]);
    if (!field) continue;
    Window_Enable(field, g->constrained != 0);
    ShowNumber(field, g->boundaries[i]);
  }
  Checkbox_SetChecked(Window_FindById(host, kAxis), g->axis);
  return 1;
}

int32_t Gesture_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create) {
  GESTURE* g = item ? GestureOf(item->window) : nullptr;
  if (!Window_IsValid(host) || !g) return 1;
  if (create) {
    const int32_t L = RowHeight();
    if (WINDOW* c = Place("CHECKBOX", "Transparent", 6, 0, 100, L, host, kTransparent)) {
      Window_SetHint(c, PropertyHelp(58));
      Inspector_bindCustom(c, "", reinterpret_cast<void*>(intptr_t(0x4)), 0, PropertyCallback_ToggleFlag, g);
    }
    Place("STATIC", "Color", 6, L + 1, 70, L, host, kColourLabel);
    if (WINDOW* c = Place("RGBCOLOR", "", 76, L + 1, L, L, host, kColour)) {
      Window_SetHint(c, PropertyHelp(15));
      RGBColor_SetFlags(c, 3);
      if (SwatchGuard* guard = new (std::nothrow) SwatchGuard{g, Window_GetSerial(g)}) {
        Window_SetProperty(c, GuardKey(), guard);
        Window_SetProc(c, SwatchProc, 0);  // before the binding, which then calls it
      }
      Inspector_bindOption(c, "color", &g->color, reinterpret_cast<int32_t*>(&g->drawColor), 0, 1, g);
    }
  }
  RGBColor_SetColour(Window_FindById(host, kColour), ColourWord(uint32_t(g->color)));
  Checkbox_SetChecked(Window_FindById(host, kTransparent), Window_IsTransparent(g) ? 1 : 0);
  return 1;
}

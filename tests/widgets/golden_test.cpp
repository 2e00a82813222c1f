// Golden pictures of the fader, the knob and the ring area in a table of
// states (labels in the built-in fonts), drawn through SoftDevice.
// tools/update-goldens.sh rewrites them.
#include <functional>
#include <string>

#include "common/golden.h"
#include "widgets/fader.h"
#include "widgets/knob.h"
#include "widgets/ringarea.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

class GoldenTest : public WidgetTest {};

struct State {
  const char* name;
  const char* className;
  int32_t w, h;
  std::function<void(GoldenTest*, WINDOW*)> setup;
  int32_t style;  // skin style for knob and ring area; -1 none
};

TEST_F(GoldenTest, EveryClassInItsStates) {
  const State states[] = {
      {"fader_vertical", "Fader", 48, 200, [](GoldenTest* t, WINDOW* w) { t->Assign(w, "x", 0.6f); }, -1},
      {"fader_horizontal", "Fader", 200, 40, [](GoldenTest* t, WINDOW* w) { t->Assign(w, "x", 0.3f); }, -1},
      {"fader_grid", "Fader", 48, 200,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "grid", 1);
         t->SetInt(w, "grid_steps", 5);
         t->Assign(w, "x", 0.5f);
       },
       -1},
      {"fader_zoom", "Fader", 48, 200,
       [](GoldenTest* t, WINDOW* w) {
         t->SetFloat(w, "zoom", 4.0f);
         t->Assign(w, "x", 0.5f);
       },
       -1},
      {"knob_standard_pixel", "Knob", 64, 64, [](GoldenTest* t, WINDOW* w) { t->Assign(w, "x", 0.3f); }, 1},
      {"knob_standard_classic", "Knob", 64, 64, [](GoldenTest* t, WINDOW* w) { t->Assign(w, "x", 0.8f); }, 0},
      {"knob_bipolar_flat", "Knob", 64, 64,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "type", KNOB_BIPOLAR);
         t->Assign(w, "x", 0.25f);
       },
       2},
      {"knob_endless_shaded", "Knob", 64, 64,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "type", KNOB_ENDLESS);
         t->Assign(w, "x", 1.125f);
       },
       3},
      {"fader_labels", "Fader", 64, 220,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "label", 1);
         t->SetInt(w, "value", 1);
         t->SetInt(w, "precision", 2);
         t->SetText(w, "unit", " dB");
         t->Assign(w, "x", 0.6f);
       },
       -1},
      {"fader_horizontal_labels", "Fader", 200, 80,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "label", 1);
         t->SetInt(w, "value", 1);
         t->Assign(w, "x", 0.25f);
       },
       -1},
      {"knob_labels", "Knob", 80, 80,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "label", 1);
         t->SetInt(w, "value", 1);
         t->SetInt(w, "precision", 1);
         t->Assign(w, "x", 0.75f);
       },
       1},
      {"ringarea_attractors", "RingArea", 128, 128,
       [](GoldenTest* t, WINDOW* w) {
         RuntimeExpression::setExpression(t->Var(w, "attraction_x"), "{0.2, 0.8}");
         RuntimeExpression::setExpression(t->Var(w, "attraction_y"), "{0.5, 0.7}");
       },
       1},
      {"ringarea_label", "RingArea", 128, 128,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "label", 1);
         t->Assign(w, "x", 0.3f);
         t->Assign(w, "y", 0.6f);
       },
       1},
      {"ringarea_bitmap_ball", "RingArea", 128, 128,
       [](GoldenTest* t, WINDOW* w) {
         t->SetInt(w, "style", 1);
         Parser_Value v;
         v.init();
         v.setText("object/fader_button_left");
         int32_t count = 1;
         OBJECT::setAttributeValues(w, "bitmap", &v, &count);
         v.release();
         t->Assign(w, "x", 0.7f);
         t->Assign(w, "y", 0.3f);
       },
       3},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    if (s.style >= 0) {
      WidgetCache_SetStyle(Knob_Cache(), s.style);
      WidgetCache_SetStyle(RingArea_Cache(), s.style);
    }
    WINDOW* w = Make(s.className, s.name, 10, 10, s.w, s.h);
    ASSERT_NE(nullptr, w);
    s.setup(this, w);
    Frames(30);
    // Labels change the size a class keeps (the knob grows by the label
    // area): the picture is the widget's own size.
    const int32_t width = w->rect.width, height = w->rect.height;
    std::vector<uint32_t> pixels = Paint(w, width, height, 0xFF202020u);
    Golden_Expect(s.name, pixels, width, height);
    Window_Destroy(w);
  }
  WidgetCache_SetStyle(Knob_Cache(), 1);
  WidgetCache_SetStyle(RingArea_Cache(), 1);
}

}  // namespace

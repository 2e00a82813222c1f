// Two runtimes in the editor's process: the editor's own on the document
// root and a second one on a window of its own, started after it. Every
// record is paid for by the runtime whose window it is made in, whichever
// runtime started last: records made through the editor's actions (with the
// plug-in's passes and "On Load" scripts after each), through a device's
// text and through plain window creation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands_helper.h"
#include "common/error_text.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "platform/error.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "runtime/script.h"
#include "widgets/widget.h"

using namespace cmdtest;

namespace {

class TwoRuntimesTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    if (HasFatalFailure()) return;
    // The plug-in answers the changes, so each action is followed by its
    // project passes as in the program.
    Editor_Plugins().remove(&recorder);
    Editor_Plugins().append(&OrvexPlugin_Instance());
    hostB_ = Window_Create(nullptr, "device", WindowLayout_Of(0, 0, 320, 240), nullptr, 0, {});
    ASSERT_NE(nullptr, hostB_);
    other_ = std::make_unique<ControllerRuntime>();
    other_->mode = RUNTIME_MODE_DEVICE;  // the editor's runtime holds the editor's port
    other_->registerWidgetClasses = Widgets_RegisterClasses;
    ASSERT_EQ(1, other_->init(hostB_, 320, 240, 64u << 20)) << LastErrorText();
  }
  void TearDown() override {
    if (other_) other_->shutdown();
    other_.reset();
    Editor_Plugins().remove(&OrvexPlugin_Instance());
    Editor_Plugins().append(&recorder);
    PluginFixture::TearDown();
  }

  ControllerRuntime& A() { return OrvexPlugin_Runtime(); }
  ControllerRuntime& B() { return *other_; }

  // Every runtime window below the host and every record of the objects
  // among them is charged to the runtime, and the runtime's books hold what
  // its blocks take.
  static void ExpectOwnRecords(ControllerRuntime& runtime, WINDOW* host) {
    EXPECT_EQ(runtime.budget.used, Runtime_ChargedBytes(runtime));
    int32_t windows = 0;
    ForEachBelow(host, [&](WINDOW* w) {
      if (!Window_IsOfClass(w, RUNTIME_OBJECT_TAG) && !Window_IsOfClass(w, RUNTIME_INTERFACE_TAG)) return;
      windows++;
      EXPECT_TRUE(Runtime_IsCharged(runtime, w)) << w->text.c_str();
      OBJECT* o = Object_From(w);
      if (!o) return;
      for (RuntimeExpression* v = o->variables.first; v; v = v->next) {
        if (v->flags & VARIABLE_HEAP) {
          EXPECT_TRUE(Runtime_IsCharged(runtime, v)) << v->name.c_str();
        }
        if (v->scriptArray && v->scriptArray != v->inlineArrays) {
          EXPECT_TRUE(Runtime_IsCharged(runtime, v->scriptArray)) << o->name() << "." << v->name.c_str();
        }
      }
      for (SCRIPT* s = o->scripts.first; s; s = s->next) EXPECT_TRUE(Runtime_IsCharged(runtime, s)) << s->name();
    });
    EXPECT_GT(windows, 0);
  }
  template <class F>
  static void ForEachBelow(WINDOW* window, const F& f) {
    for (WINDOW* c = window->first; c; c = c->next) {
      f(c);
      ForEachBelow(c, f);
    }
  }

  WINDOW* hostB_ = nullptr;
  std::unique_ptr<ControllerRuntime> other_;
};

TEST_F(TwoRuntimesTest, EditorActionsAndDeviceTextsAreChargedToTheEditorsRuntime) {
  const int64_t usedA = A().budget.used;
  const int64_t usedB = B().budget.used;

  // A page, a fader and a multi-slider, a variable and a script on the
  // fader, and an "On Load" script that makes the slider resize its
  // variables when the plug-in's passes run after the action.
  WINDOW* fader = Make("Fader", "Level");
  ASSERT_NE(nullptr, fader);
  ASSERT_NE(nullptr, Make("MultiSlider", "Bank"));
  Action("Add", PathTo(fader) + "<COPY>\n<VARIABLE name=\"gain=0.5\"/>\n<SCRIPT name=\"nudge\" script=\"gain = "
                "gain + 1;\"/>\n</COPY>\n" + PathEnd(fader));
  Action("Add", "<COPY>\n<SCRIPT name=\"grow\" script=\"setattribute(Bank, 'nbr', 40);\" "
                "trigger_name=\"onLoad\"/>\n</COPY>\n");
  OBJECT* bank = Object_From(Find("Bank"));
  ASSERT_NE(nullptr, bank);
  ASSERT_NE(nullptr, bank->variables.first);
  EXPECT_EQ(40, bank->variables.first->capacity());  // the load script ran
  EXPECT_NE(nullptr, Object_From(fader)->scripts.first);

  EXPECT_GT(A().budget.used, usedA);
  EXPECT_EQ(usedB, B().budget.used);
  ExpectOwnRecords(A(), doc.root);

  // A device's text applied by the editor.
  const int64_t beforeText = A().budget.used;
  DeviceText("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Sent\">\n<WINDOW class=\"Knob\" text=\"Turn\" x=\"5\" "
             "y=\"5\" width=\"40\" height=\"40\"/>\n</WINDOW>\n</COPY>\n");
  ASSERT_NE(nullptr, Find("Turn"));
  EXPECT_GT(A().budget.used, beforeText);
  EXPECT_EQ(usedB, B().budget.used);
  ExpectOwnRecords(A(), doc.root);

  // Undone, each record goes back to the budget that paid for it.
  Window_Destroy(Runtime_FindInterfaceByName(doc.root, "Sent", nullptr));
  EXPECT_EQ(beforeText, A().budget.used);
  while (doc.history.undoTop()) ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(usedA, A().budget.used);
  EXPECT_EQ(usedB, B().budget.used);
}

TEST_F(TwoRuntimesTest, AWindowIsChargedToTheRuntimeOfTheWindowItIsMadeIn) {
  struct Case {
    const char* name;
    ControllerRuntime* own;
    ControllerRuntime* other;
    WINDOW* host;
  } cases[] = {{"editor", &A(), &B(), doc.root}, {"device", &B(), &A(), hostB_}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t own = c.own->budget.used;
    const int64_t other = c.other->budget.used;
    WINDOW* page = Window_Create("QUIBINTERFACE", "Made", WindowLayout_Of(0, 0, 0, 0), c.host, 0, {});
    ASSERT_NE(nullptr, page);
    WINDOW* knob = Window_Create("Knob", "Dial", WindowLayout_Of(10, 10, 40, 40), page, 0, {});
    ASSERT_NE(nullptr, knob);
    ASSERT_NE(nullptr, OBJECT::newVariable(Object_From(knob), "extra", 64, VARIABLE_HEAP, 1));
    EXPECT_GT(c.own->budget.used, own);
    EXPECT_EQ(other, c.other->budget.used);
    ExpectOwnRecords(*c.own, c.host);
    Window_Destroy(page);
    EXPECT_EQ(own, c.own->budget.used);
    EXPECT_EQ(other, c.other->budget.used);
  }
}

}  // namespace

// The runtime's reset: the system variables it binds, with their flags,
// sizes and categories, and the project state it clears.
#include <string>

#include "runtime/project.h"
#include "runtime/project_testing.h"
#include "runtime/project_resources.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

class ResetTest : public RuntimeTest {};

TEST_F(ResetTest, SystemVariablesAreBoundWithTheirFlagsAndCategories) {
  Start();
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t count;
    const char* category;  // null: none shown
    const Parser_Value* storage;
  } cases[] = {
      {"time", 0x208, 1, "State", &runtime_->timeValue},
      {"pi", 0x200, 1, "Math", &runtime_->piValue},
      {"current_interface", 0x208, 1, "State", &runtime_->currentInterfaceValue},
      {"frame", 0x208, 1, "State", &runtime_->frameValue},
      {"accelerometer", 0x208, 3, "Sensors", runtime_->accelerometerValues},
      {"battery", 0x208, 1, "Sensors", &runtime_->batteryValue},
      {"midi_clocks", 0x208, RUNTIME_TARGETS, nullptr, runtime_->midiClockValues},
  };
  for (int round = 0; round < 2; round++) {
    for (const Case& c : cases) {
      SYMBOL* s = runtime_->machine.globalScope.findSymbol(c.name);
      ASSERT_NE(nullptr, s) << c.name;
      EXPECT_EQ(c.flags, s->flags & 0x20F) << c.name;
      EXPECT_EQ(c.count, s->length) << c.name;
      EXPECT_EQ(c.storage, s->values) << c.name;
      if (c.category) {
        EXPECT_STREQ(c.category, s->category) << c.name;
      }
    }
    runtime_->reset();  // bound anew, the same way
  }
}

TEST_F(ResetTest, ResetClearsTheProjectStateAndImages) {
  Start();
  dstring text(512);
  text.set("<PROJECT title=\"Set\" skin=\"Night\" version=\"5700\" midi_mapping_trigger_rule=\"1\"/>"
           "<RESOURCE name=\"img\" scale=\"0\" type=\"png\" data=\"iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUl"
           "EQVR42mNgYPj/HxWjCQAA/yIP8TOWg/IAAAAASUVORK5CYII=\"/>");
  ASSERT_EQ(1, Project_LoadText(runtime_.get(), &text, nullptr, nullptr, nullptr, 0));
  ASSERT_NE(nullptr, ProjectResources_Source(runtime_.get())->find("img"));
  runtime_->reset();
  EXPECT_EQ(RUNTIME_SCHEMA_VERSION, runtime_->schemaVersion);
  EXPECT_EQ(0, runtime_->midiTriggerRule);
  EXPECT_EQ(nullptr, ProjectResources_Source(runtime_.get())->find("img"));
  dstring download(1024);
  ProjectHooks none;
  Project_SetHooks(runtime_.get(), &none);
  ASSERT_EQ(1, Project_Download(runtime_.get(), &download));
  Project_SetHooks(runtime_.get(), nullptr);
  const std::string written = download.c_str();
  EXPECT_NE(std::string::npos, written.find("title=\"Untitled\"")) << written;
  EXPECT_EQ(std::string::npos, written.find("skin=")) << written;
}

}  // namespace

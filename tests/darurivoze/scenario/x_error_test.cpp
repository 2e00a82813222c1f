// An X protocol error the program met and only told on its output fails the
// scenario, unless the case names it as expected.
#include <gtest/gtest-spi.h>

#include <fstream>
#include <string>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class XErrorScenario : public ScenarioTest {
 protected:
  void WriteEditorLog(const std::string& text) { std::ofstream(dir_ + "/editor.log", std::ios::binary) << text; }
};

TEST_F(XErrorScenario, AnXErrorLineOfTheProgramFailsTheCaseUnlessNamed) {
  WriteEditorLog("started\nX error: BadWindow (invalid Window parameter) (request 18, resource 0x400007); the program "
                 "goes on\nsaved\n");
  EXPECT_NONFATAL_FAILURE(CheckXErrors(), "X error: BadWindow");
  ExpectXError("BadWindow");
  CheckXErrors();
  WriteEditorLog("X error: BadMatch (invalid parameter attributes) (request 42, resource 0x400001); the program goes "
                 "on\n");
  EXPECT_NONFATAL_FAILURE(CheckXErrors(), "X error: BadMatch");
  WriteEditorLog("");
}

}  // namespace

// A case of the editor program as its user runs it: a session started
// before the case (project_fuzz::Session: the program's start-up, its
// plug-in and a private folder) and stopped after it. Whatever a case
// changes of the allocator's filter and the runtime's memory budget is put
// back before the next.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "darurivoze/orvexplugin/plugin_state.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/memory_testing.h"
#include "runtime/runtime.h"

class EditorSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ("", session_.Start());
    limit_ = OrvexPlugin_Runtime().budget.limit;
  }
  void TearDown() override {
    Mem_SetAllocFilter(nullptr);
    if (limit_) OrvexPlugin_Runtime().budget.limit = limit_;
    session_.Stop();
  }

  // A file of the session's folder.
  std::string Path(const std::string& name) { return session_.folder() + "/" + name; }

  project_fuzz::Session session_;
  // The runtime's memory budget as the program set it.
  uint64_t limit_ = 0;
};

// OpenGL over Mesa's software rasteriser (llvmpipe, the test display's
// driver and any machine's without a graphics processor) draws in the
// drawing thread: opening OpenGL starts no pool of rasterising threads,
// whose wake-up for every batch of drawing would cost a live page, redrawn
// every frame, more than the drawing itself.
#include <GL/gl.h>
#include <dirent.h>

#include <cstring>
#include <fstream>
#include <string>

#include "graphics/gl_fixture.h"

namespace {

// The threads of this process whose name begins with prefix.
int CountThreadsNamed(const std::string& prefix) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind(prefix, 0) == 0) ++count;
  }
  closedir(tasks);
  return count;
}

TEST(GlRasteriserTest, MesasSoftwareRasteriserDrawsWithoutThreadsOfItsOwn) {
  const std::string& reason = GlOpenOnce();
  if (!reason.empty()) GTEST_SKIP() << reason;
  ASSERT_EQ(1, HostGl_MakeCurrent(HostGl_ServiceContext()));
  using GetStringFn = const GLubyte* (*)(GLenum);
  auto getString = reinterpret_cast<GetStringFn>(HostGl_GetProcAddress("glGetString"));
  ASSERT_NE(nullptr, getString);
  const GLubyte* renderer = getString(GL_RENDERER);
  ASSERT_NE(nullptr, renderer);
  const std::string name = reinterpret_cast<const char*>(renderer);
  if (name.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "the driver is " << name << ", not llvmpipe";
  EXPECT_EQ(0, CountThreadsNamed("llvmpipe-")) << "llvmpipe started rasterising threads";
}

}  // namespace

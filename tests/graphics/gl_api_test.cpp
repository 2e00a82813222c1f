// The OpenGL constants the back end declares itself match the system's
// OpenGL headers, and the entry points it looks up are all named.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "graphics/gl_api.h"
#include "graphics/gl_inspect_testing.h"

static_assert(glc::BLEND == GL_BLEND, "GL_BLEND");
static_assert(glc::SCISSOR_TEST == GL_SCISSOR_TEST, "GL_SCISSOR_TEST");
static_assert(glc::STENCIL_TEST == GL_STENCIL_TEST, "GL_STENCIL_TEST");
static_assert(glc::DEPTH_TEST == GL_DEPTH_TEST, "GL_DEPTH_TEST");
static_assert(glc::CULL_FACE == GL_CULL_FACE, "GL_CULL_FACE");
static_assert(glc::COLOR_BUFFER_BIT == GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT");
static_assert(glc::STENCIL_BUFFER_BIT == GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT");
static_assert(glc::LINE_STRIP == GL_LINE_STRIP, "GL_LINE_STRIP");
static_assert(glc::TRIANGLES == GL_TRIANGLES, "GL_TRIANGLES");
static_assert(glc::TRIANGLE_STRIP == GL_TRIANGLE_STRIP, "GL_TRIANGLE_STRIP");
static_assert(glc::TRIANGLE_FAN == GL_TRIANGLE_FAN, "GL_TRIANGLE_FAN");
static_assert(glc::ZERO == GL_ZERO, "GL_ZERO");
static_assert(glc::ONE == GL_ONE, "GL_ONE");
static_assert(glc::SRC_ALPHA == GL_SRC_ALPHA, "GL_SRC_ALPHA");
static_assert(glc::ONE_MINUS_SRC_ALPHA == GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA");
static_assert(glc::DST_COLOR == GL_DST_COLOR, "GL_DST_COLOR");
static_assert(glc::ONE_MINUS_DST_COLOR == GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR");
static_assert(glc::UNSIGNED_BYTE == GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE");
static_assert(glc::UNSIGNED_SHORT == GL_UNSIGNED_SHORT, "GL_UNSIGNED_SHORT");
static_assert(glc::FLOAT == GL_FLOAT, "GL_FLOAT");
static_assert(glc::RGB == GL_RGB, "GL_RGB");
static_assert(glc::RGBA == GL_RGBA, "GL_RGBA");
static_assert(glc::LUMINANCE == GL_LUMINANCE, "GL_LUMINANCE");
static_assert(glc::RGBA8 == GL_RGBA8, "GL_RGBA8");
static_assert(glc::DEPTH24_STENCIL8 == GL_DEPTH24_STENCIL8, "GL_DEPTH24_STENCIL8");
static_assert(glc::TEXTURE_2D == GL_TEXTURE_2D, "GL_TEXTURE_2D");
static_assert(glc::TEXTURE0 == GL_TEXTURE0, "GL_TEXTURE0");
static_assert(glc::NEAREST == GL_NEAREST, "GL_NEAREST");
static_assert(glc::LINEAR == GL_LINEAR, "GL_LINEAR");
static_assert(glc::LINEAR_MIPMAP_LINEAR == GL_LINEAR_MIPMAP_LINEAR, "GL_LINEAR_MIPMAP_LINEAR");
static_assert(glc::TEXTURE_MAG_FILTER == GL_TEXTURE_MAG_FILTER, "GL_TEXTURE_MAG_FILTER");
static_assert(glc::TEXTURE_MIN_FILTER == GL_TEXTURE_MIN_FILTER, "GL_TEXTURE_MIN_FILTER");
static_assert(glc::TEXTURE_WRAP_S == GL_TEXTURE_WRAP_S, "GL_TEXTURE_WRAP_S");
static_assert(glc::TEXTURE_WRAP_T == GL_TEXTURE_WRAP_T, "GL_TEXTURE_WRAP_T");
static_assert(glc::REPEAT == GL_REPEAT, "GL_REPEAT");
static_assert(glc::CLAMP_TO_EDGE == GL_CLAMP_TO_EDGE, "GL_CLAMP_TO_EDGE");
static_assert(glc::UNPACK_ALIGNMENT == GL_UNPACK_ALIGNMENT, "GL_UNPACK_ALIGNMENT");
static_assert(glc::PACK_ALIGNMENT == GL_PACK_ALIGNMENT, "GL_PACK_ALIGNMENT");
static_assert(glc::MAX_TEXTURE_SIZE == GL_MAX_TEXTURE_SIZE, "GL_MAX_TEXTURE_SIZE");
static_assert(glc::VIEWPORT == GL_VIEWPORT, "GL_VIEWPORT");
static_assert(glc::ALWAYS == GL_ALWAYS, "GL_ALWAYS");
static_assert(glc::EQUAL == GL_EQUAL, "GL_EQUAL");
static_assert(glc::KEEP == GL_KEEP, "GL_KEEP");
static_assert(glc::REPLACE == GL_REPLACE, "GL_REPLACE");
static_assert(glc::FRAMEBUFFER == GL_FRAMEBUFFER, "GL_FRAMEBUFFER");
static_assert(glc::READ_FRAMEBUFFER == GL_READ_FRAMEBUFFER, "GL_READ_FRAMEBUFFER");
static_assert(glc::DRAW_FRAMEBUFFER == GL_DRAW_FRAMEBUFFER, "GL_DRAW_FRAMEBUFFER");
static_assert(glc::RENDERBUFFER == GL_RENDERBUFFER, "GL_RENDERBUFFER");
static_assert(glc::COLOR_ATTACHMENT0 == GL_COLOR_ATTACHMENT0, "GL_COLOR_ATTACHMENT0");
static_assert(glc::STENCIL_ATTACHMENT == GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT");
static_assert(glc::FRAMEBUFFER_COMPLETE == GL_FRAMEBUFFER_COMPLETE, "GL_FRAMEBUFFER_COMPLETE");
static_assert(glc::FRAMEBUFFER_BINDING == GL_FRAMEBUFFER_BINDING, "GL_FRAMEBUFFER_BINDING");
static_assert(glc::RENDERBUFFER_BINDING == GL_RENDERBUFFER_BINDING, "GL_RENDERBUFFER_BINDING");
static_assert(glc::FRAGMENT_SHADER == GL_FRAGMENT_SHADER, "GL_FRAGMENT_SHADER");
static_assert(glc::VERTEX_SHADER == GL_VERTEX_SHADER, "GL_VERTEX_SHADER");
static_assert(glc::COMPILE_STATUS == GL_COMPILE_STATUS, "GL_COMPILE_STATUS");
static_assert(glc::LINK_STATUS == GL_LINK_STATUS, "GL_LINK_STATUS");
static_assert(glc::VERSION == GL_VERSION, "GL_VERSION");

namespace {

TEST(GLApiTest, FiftyTwoDistinctEntryPointsInLookupOrder) {
  std::set<std::string> names;
  for (int32_t i = 0; i < GL_EXTENSION_COUNT; ++i) {
    const char* name = GL_ExtensionName(i);
    ASSERT_NE(name, nullptr) << i;
    EXPECT_EQ(std::strncmp(name, "gl", 2), 0) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 52u);
  EXPECT_STREQ(GL_ExtensionName(0), "glGenFramebuffers");
  EXPECT_STREQ(GL_ExtensionName(34), "glBlitFramebufferEXT");
  EXPECT_STREQ(GL_ExtensionName(51), "glVertexAttribPointer");
  EXPECT_EQ(GL_ExtensionName(52), nullptr);
  EXPECT_EQ(GL_ExtensionName(-1), nullptr);
}

}  // namespace

// The OpenGL back end's shader programs under Mesa: the seven built-ins
// compile and link, caller programs link with the shared header and
// projection, the source-count limit, location caches, and deleting a
// program releases its GL object.
#include <cstring>

#include "graphics/gl_fixture.h"
#include "graphics/gl_internal.h"

namespace {

class GLProgramTest : public GLFixture {};

const char kRedFragment[] = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char kPlainVertex[] =
    "attribute vec2 position;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() { gl_Position = applyProjection(position); }\n";
// Writes the varying the textured fragment shader reads.
const char kVaryingVertex[] =
    "attribute vec2 position;\n"
    "varying mediump vec2 v_texcoord;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() { v_texcoord = position; gl_Position = applyProjection(position); }\n";

TEST_F(GLProgramTest, EveryBuiltinProgramCompilesAndLinks) {
  for (int32_t i = 0; i < 7; ++i) {
    uint32_t name = GLInspect_BuiltinProgram(i);
    EXPECT_NE(name, 0u) << "program " << i;
    EXPECT_EQ(GLInspect_ProgramExists(name), 1) << "program " << i;
  }
  EXPECT_EQ(GLInspect_BuiltinProgram(7), 0u);
  // The locations the drawing slots rely on were found.
  const GLBackendState& s = GL_State();
  EXPECT_GE(s.programs[GL_PROGRAM_SOLID]->position, 0);
  EXPECT_GE(s.programs[GL_PROGRAM_SOLID]->color, 0);
  EXPECT_GE(s.programs[GL_PROGRAM_SOLID]->projectionMatrix, 0);
  EXPECT_GE(s.programs[GL_PROGRAM_TEXTURED]->texcoord, 0);
  EXPECT_GE(s.programs[GL_PROGRAM_TEXTURED]->tex, 0);
  EXPECT_GE(s.programs[GL_PROGRAM_COVERAGE_TEXT]->colorAttrib, 0);
  EXPECT_GE(s.programs[GL_PROGRAM_VERTEX_COLOUR]->colorAttrib, 0);
  EXPECT_EQ(s.programs[GL_PROGRAM_SOLID]->texcoord, -1);
  EXPECT_NE(std::strlen(GLInspect_Version()), 0u);
}

TEST_F(GLProgramTest, CallerProgramsLinkAndDefaultToTheTexturedShaders) {
  RenderDriver* d = Render_Driver();
  EXPECT_EQ(d->createProgram(nullptr, nullptr), nullptr);
  RenderProgram* fragmentOnly = d->createProgram(nullptr, kRedFragment);
  ASSERT_NE(fragmentOnly, nullptr);
  // A null fragment source takes the textured program's fragment shader.
  RenderProgram* vertexOnly = d->createProgram(kVaryingVertex, nullptr);
  ASSERT_NE(vertexOnly, nullptr);
  EXPECT_GE(d->uniformLocation(vertexOnly, "tex"), 0);
  EXPECT_GE(d->uniformLocation(vertexOnly, "color"), 0);
  EXPECT_EQ(d->attribLocation(vertexOnly, "texcoord"), -1);  // the plain vertex shader has none
  EXPECT_GE(d->attribLocation(fragmentOnly, "position"), 0);  // the textured vertex shader
  // Broken sources fail (with their log on the error stream) and give null.
  EXPECT_EQ(d->createProgram(kPlainVertex, "void main() { gl_FragColor = nonsense; }\n"), nullptr);
  d->deleteProgram(fragmentOnly);
  d->deleteProgram(vertexOnly);
}

TEST_F(GLProgramTest, SevenSourceStringsAreTheMost) {
  const char* parts[8] = {"", "", "", "", "", "", kRedFragment, kRedFragment};
  EXPECT_NE(GL_CompileShader(parts, 7, glc::FRAGMENT_SHADER), 0u);
  EXPECT_EQ(GL_CompileShader(parts, 8, glc::FRAGMENT_SHADER), 0u);
}

TEST_F(GLProgramTest, LocationsAreCachedAndMissingNamesAnswerMinusOne) {
  RenderDriver* d = Render_Driver();
  RenderProgram* program = d->createProgram(kPlainVertex, kRedFragment);
  ASSERT_NE(program, nullptr);
  GLProgram* p = reinterpret_cast<GLProgram*>(program);
  EXPECT_EQ(d->uniformLocation(program, "noSuchUniform"), -1);
  EXPECT_EQ(p->uniformCache.count("noSuchUniform"), 1u);
  EXPECT_EQ(d->uniformLocation(program, "noSuchUniform"), -1);
  EXPECT_EQ(d->attribLocation(program, "position"), p->position);
  EXPECT_EQ(d->attribLocation(nullptr, "position"), -1);
  EXPECT_EQ(d->uniformLocation(nullptr, "color"), -1);
  d->deleteProgram(program);
}

TEST_F(GLProgramTest, DeletingAProgramReleasesItsGlObject) {
  RenderDriver* d = Render_Driver();
  RenderProgram* program = d->createProgram(kPlainVertex, kRedFragment);
  ASSERT_NE(program, nullptr);
  uint32_t name = GLInspect_ProgramName(program);
  d->useProgram(program);
  ASSERT_EQ(GLInspect_ProgramExists(name), 1);
  d->deleteProgram(program);
  EXPECT_EQ(GLInspect_ProgramExists(name), 0);
  // The built-ins are never deleted, and null is ignored.
  d->deleteProgram(reinterpret_cast<RenderProgram*>(GL_State().programs[GL_PROGRAM_SOLID]));
  d->deleteProgram(nullptr);
  EXPECT_EQ(GLInspect_ProgramExists(GLInspect_BuiltinProgram(GL_PROGRAM_SOLID)), 1);
}

TEST_F(GLProgramTest, CustomProgramsDrawUntilUseProgramNull) {
  RenderDriver* d = Render_Driver();
  const char* fragment =
      "uniform vec4 tint;\n"
      "void main() { gl_FragColor = tint; }\n";
  RenderProgram* program = d->createProgram(kPlainVertex, fragment);
  ASSERT_NE(program, nullptr);
  Bitmap* target = BeginTarget(8, 8);
  d->useProgram(program);
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  d->setUniformFloats(program, "tint", green, 4);
  d->setUniformFloats(program, "tint", green, 5);  // ignored
  // A fan over the left half in target coordinates, position only.
  const float fan[8] = {0, 0, 4, 0, 4, 8, 0, 8};
  const int32_t locations[1] = {d->attribLocation(program, "position")};
  const int32_t sizes[1] = {2};
  d->drawCustomFan(fan, locations, sizes, 1, 4);
  d->useProgram(nullptr);
  d->fillRect(4, 0, 4, 8, 0x207F0000u);  // red with the built-in solid program
  std::vector<uint32_t> pixels = EndAndRead(target);
  EXPECT_EQ(pixels[1 * 8 + 1] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(pixels[6 * 8 + 6] & 0xFFFFFFu, 0xFF0000u);
  d->deleteProgram(program);
}

}  // namespace

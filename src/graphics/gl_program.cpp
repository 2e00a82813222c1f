// The OpenGL back end's shader programs: the shared header, the projection
// function every vertex shader calls, the seven built-in programs, compiling
// and linking with their logs, name-to-location caches, and slots 29 to 37.
#include <cstdio>
#include <new>

#include "graphics/gl_internal.h"

namespace {

GLBackendState& S() { return GL_State(); }

const char kDesktopHeader[] =
    "#version 120\n"
    "#define lowp\n"
    "#define mediump\n"
    "#define highp\n";
const char kEmbeddedHeader[] =
    "#version 100\n"
    "#extension GL_OES_standard_derivatives : enable\n"
    "precision highp float;\n";

const char kApplyProjection[] =
    "uniform mat4 projectionMatrix;\n"
    "uniform mat4 modelViewMatrix;\n"
    "vec4 applyProjection(vec2 position) {\n"
    "  return projectionMatrix * modelViewMatrix * vec4(position.x, position.y, 0.0, 1.0);\n"
    "}\n";

const char kSolidVertex[] =
    "attribute vec2 position;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() { gl_Position = applyProjection(position); }\n";
const char kSolidFragment[] =
    "uniform vec4 color;\n"
    "void main() { gl_FragColor = color; }\n";
const char kTexturedVertex[] =
    "attribute vec2 position;\n"
    "attribute vec2 texcoord;\n"
    "varying mediump vec2 v_texcoord;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() {\n"
    "  v_texcoord = texcoord;\n"
    "  gl_Position = applyProjection(position);\n"
    "}\n";
const char kTexturedFragment[] =
    "uniform sampler2D tex;\n"
    "uniform vec4 color;\n"
    "varying mediump vec2 v_texcoord;\n"
    "void main() { gl_FragColor = texture2D(tex, v_texcoord) * color; }\n";
const char kSolidDiscardFragment[] =
    "uniform vec4 color;\n"
    "void main() {\n"
    "  if (color.a > 0.0) gl_FragColor = color; else discard;\n"
    "}\n";
const char kTexturedDiscardFragment[] =
    "uniform sampler2D tex;\n"
    "uniform vec4 color;\n"
    "varying mediump vec2 v_texcoord;\n"
    "void main() {\n"
    "  vec4 c = texture2D(tex, v_texcoord) * color;\n"
    "  if (c.a > 0.0) gl_FragColor = c; else discard;\n"
    "}\n";
const char kTextVertex[] =
    "attribute vec2 position;\n"
    "attribute vec2 texcoord;\n"
    "attribute vec4 color;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec4 vColor;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() {\n"
    "  vTexCoord = texcoord;\n"
    "  vColor = color;\n"
    "  gl_Position = applyProjection(position);\n"
    "}\n";
const char kCoverageFragment[] =
    "uniform sampler2D tex;\n"
    "uniform float uFontSmoothing;\n"
    "uniform float uGamma;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  float mask = texture2D(tex, vTexCoord).r;\n"
    "  float smoothing = max(uFontSmoothing, 0.0);\n"
    "  float exponent = 1.0 + smoothing;\n"
    "  float gamma = uGamma > 0.0 ? uGamma : 1.0;\n"
    "  mask = 1.0 - pow(1.0 - mask, exponent);\n"
    "  mask = pow(mask, gamma);\n"
    "  mask = clamp(mask, 0.0, 1.0);\n"
    "  gl_FragColor = vec4(vColor.rgb, vColor.a * mask);\n"
    "}\n";
const char kDistanceFragment[] =
    "uniform sampler2D tex;\n"
    "uniform float uStrokeBias;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec4 vColor;\n"
    "float median(float r, float g, float b) { return max(min(r, g), min(max(r, g), b)); }\n"
    "void main() {\n"
    "  vec3 msd = texture2D(tex, vTexCoord).rgb;\n"
    "  float sd = median(msd.r, msd.g, msd.b) - 0.5;\n"
    "  float w = fwidth(sd);\n"
    "  float alpha = smoothstep(-w + uStrokeBias, w + uStrokeBias, sd);\n"
    "  gl_FragColor = vec4(vColor.rgb, vColor.a * alpha);\n"
    "}\n";
const char kVertexColourVertex[] =
    "attribute vec2 position;\n"
    "attribute vec4 color;\n"
    "varying vec4 vColor;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() {\n"
    "  vColor = color;\n"
    "  gl_Position = applyProjection(position);\n"
    "}\n";
const char kVertexColourFragment[] =
    "varying vec4 vColor;\n"
    "void main() { gl_FragColor = vColor; }\n";

struct BuiltinSources {
  const char* vertex;
  const char* fragment;
};
const BuiltinSources kBuiltins[GL_PROGRAM_COUNT] = {
    {kSolidVertex, kSolidFragment},         {kTexturedVertex, kTexturedFragment},
    {kSolidVertex, kSolidDiscardFragment},  {kTexturedVertex, kTexturedDiscardFragment},
    {kTextVertex, kCoverageFragment},       {kTextVertex, kDistanceFragment},
    {kVertexColourVertex, kVertexColourFragment},
};

const char* Header() {
  GLContextState* state = S().current;
  return (!state || state->desktop) ? kDesktopHeader : kEmbeddedHeader;
}

// Debug output: the standard error stream.
void Debug(const char* what, const char* log) { std::fprintf(stderr, "GLES: %s\n%s\n", what, log); }

// The arrays of a program's attributes.
void EnableArrays(const GLProgram* p, bool enable) {
  int32_t locations[3] = {p->position, p->texcoord, p->colorAttrib};
  for (int32_t location : locations) {
    if (location < 0) continue;
    if (enable) {
      Gl().EnableVertexAttribArray(uint32_t(location));
    } else {
      Gl().DisableVertexAttribArray(uint32_t(location));
    }
  }
}

// Slots 29 to 37.

RenderProgram* CreateProgram(const char* vertexSource, const char* fragmentSource) {
  if (!S().current) return nullptr;
  return reinterpret_cast<RenderProgram*>(GL_CompileProgram(vertexSource, fragmentSource));
}

GLProgram* ProgramOf(RenderProgram* program) { return reinterpret_cast<GLProgram*>(program); }

void UseProgram(RenderProgram* program) {
  GLContextState* state = S().current;
  if (!state) return;
  state->customProgram = ProgramOf(program);
  GL_UseProgram(state, state->customProgram ? state->customProgram : S().programs[GL_PROGRAM_SOLID]);
}

void DeleteProgram(RenderProgram* program) {
  GLProgram* p = ProgramOf(program);
  if (!p) return;
  for (GLProgram* builtin : S().programs)
    if (builtin == p) return;  // the built-ins live for the whole run
  // No context may keep using it, and its GL object goes with the record.
  for (GLContextState* state = S().contexts.first; state; state = state->next) {
    if (state->customProgram == p) state->customProgram = nullptr;
    if (state->currentProgram == p) {
      if (state == S().current) {
        EnableArrays(p, false);
        Gl().UseProgram(0);
      }
      state->currentProgram = nullptr;
    }
  }
  if (S().current && p->name) Gl().DeleteProgram(p->name);
  delete p;
}

int32_t AttribLocation(RenderProgram* program, const char* name) {
  GLProgram* p = ProgramOf(program);
  return p && S().current ? p->attribLocation(name) : -1;
}

int32_t UniformLocation(RenderProgram* program, const char* name) {
  GLProgram* p = ProgramOf(program);
  return p && S().current ? p->uniformLocation(name) : -1;
}

void SetUniformFloats(RenderProgram* program, const char* name, const float* values, int32_t count) {
  GLProgram* p = ProgramOf(program);
  if (!p || !values || !S().current) return;
  int32_t location = p->uniformLocation(name);
  if (location < 0) return;
  switch (count) {
    case 1: Gl().Uniform1fv(location, 1, values); break;
    case 2: Gl().Uniform2fv(location, 1, values); break;
    case 3: Gl().Uniform3fv(location, 1, values); break;
    case 4: Gl().Uniform4fv(location, 1, values); break;
    default: break;
  }
}

void SetUniformInts(RenderProgram* program, const char* name, const int32_t* values, int32_t count) {
  GLProgram* p = ProgramOf(program);
  if (!p || !values || !S().current) return;
  int32_t location = p->uniformLocation(name);
  if (location < 0) return;
  switch (count) {
    case 1: Gl().Uniform1iv(location, 1, values); break;
    case 2: Gl().Uniform2iv(location, 1, values); break;
    case 3: Gl().Uniform3iv(location, 1, values); break;
    case 4: Gl().Uniform4iv(location, 1, values); break;
    default: break;
  }
}

void BindBitmapUniform(RenderProgram* program, const char* name, int32_t unit, Bitmap* bitmap) {
  GLProgram* p = ProgramOf(program);
  GLContextState* state = S().current;
  if (!p || !bitmap || !state || unit < 0 || unit > 31) return;
  GLTextureRecord* record = GL_TextureOf(bitmap);
  if (!record) return;
  Gl().ActiveTexture(glc::TEXTURE0 + uint32_t(unit));
  int32_t location = p->uniformLocation(name);
  if (location >= 0) Gl().Uniform1i(location, unit);
  // The texture goes to another unit than the cached one: bound directly,
  // and the cache forgets unit 0's binding.
  Gl().BindTexture(glc::TEXTURE_2D, record->texture);
  state->boundTexture = unit == 0 ? record->texture : 0;
  GL_SetTextureParameters(record, glc::CLAMP_TO_EDGE, glc::CLAMP_TO_EDGE, glc::LINEAR, glc::LINEAR);
}

void DrawCustomFan(const float* data, const int32_t* locations, const int32_t* sizes, int32_t attributeCount,
                   int32_t vertexCount) {
  if (!GL_Ready() || vertexCount < 1) return;
  if (attributeCount > 0 && (!data || !locations || !sizes)) return;
  GL_SetBlend(true, glc::SRC_ALPHA, glc::ONE_MINUS_SRC_ALPHA);
  int64_t stride = 0;
  for (int32_t i = 0; i < attributeCount; ++i) {
    if (sizes[i] < 1 || sizes[i] > 4) return;
    stride += sizes[i];
  }
  int64_t offset = 0;
  for (int32_t i = 0; i < attributeCount; ++i) {
    if (locations[i] >= 0) {
      Gl().EnableVertexAttribArray(uint32_t(locations[i]));
      Gl().VertexAttribPointer(uint32_t(locations[i]), sizes[i], glc::FLOAT, 0, int32_t(4 * stride),
                               data + offset);
    }
    offset += sizes[i];
  }
  Gl().DrawArrays(glc::TRIANGLE_FAN, 0, vertexCount);
  for (int32_t i = 0; i < attributeCount; ++i)
    if (locations[i] >= 0) Gl().DisableVertexAttribArray(uint32_t(locations[i]));
}

}  // namespace

int32_t GLProgram::attribLocation(const char* attribute) {
  if (!attribute) return -1;
  auto found = attribCache.find(attribute);
  if (found != attribCache.end()) return found->second;
  int32_t location = Gl().GetAttribLocation(name, attribute);
  attribCache.emplace(attribute, location);
  return location;
}

int32_t GLProgram::uniformLocation(const char* uniform) {
  if (!uniform) return -1;
  auto found = uniformCache.find(uniform);
  if (found != uniformCache.end()) return found->second;
  int32_t location = Gl().GetUniformLocation(name, uniform);
  uniformCache.emplace(uniform, location);
  return location;
}

uint32_t GL_CompileShader(const char* const* sources, int32_t count, uint32_t type) {
  if (!sources || count < 0 || count + 1 > 8) return 0;
  const char* list[8];
  list[0] = Header();
  for (int32_t i = 0; i < count; ++i) {
    if (!sources[i]) return 0;
    list[i + 1] = sources[i];
  }
  uint32_t shader = Gl().CreateShader(type);
  if (!shader) return 0;
  Gl().ShaderSource(shader, count + 1, list, nullptr);
  Gl().CompileShader(shader);
  int32_t status = 0;
  Gl().GetShaderiv(shader, glc::COMPILE_STATUS, &status);
  if (!status) {
    char log[256] = {};
    int32_t length = 0;
    Gl().GetShaderInfoLog(shader, int32_t(sizeof(log)), &length, log);
    log[sizeof(log) - 1] = 0;
    Debug(type == glc::VERTEX_SHADER ? "vertex shader failed to compile" : "fragment shader failed to compile", log);
    return 0;
  }
  return shader;
}

GLProgram* GL_CompileProgram(const char* vertexSource, const char* fragmentSource) {
  if (!vertexSource && !fragmentSource) return nullptr;
  if (!vertexSource) vertexSource = kTexturedVertex;
  if (!fragmentSource) fragmentSource = kTexturedFragment;
  const char* vertexList[2] = {kApplyProjection, vertexSource};
  uint32_t vertex = GL_CompileShader(vertexList, 2, glc::VERTEX_SHADER);
  if (!vertex) return nullptr;
  uint32_t fragment = GL_CompileShader(&fragmentSource, 1, glc::FRAGMENT_SHADER);
  if (!fragment) return nullptr;
  uint32_t name = Gl().CreateProgram();
  if (!name) return nullptr;
  Gl().AttachShader(name, vertex);
  Gl().AttachShader(name, fragment);
  Gl().LinkProgram(name);
  int32_t status = 0;
  Gl().GetProgramiv(name, glc::LINK_STATUS, &status);
  if (!status) {
    char log[256] = {};
    int32_t length = 0;
    Gl().GetProgramInfoLog(name, int32_t(sizeof(log)), &length, log);
    log[sizeof(log) - 1] = 0;
    Debug("program failed to link", log);
    return nullptr;
  }
  Gl().ValidateProgram(name);
  auto* program = new (std::nothrow) GLProgram();
  if (!program) return nullptr;
  program->name = name;
  program->position = program->attribLocation("position");
  program->texcoord = program->attribLocation("texcoord");
  program->projectionMatrix = program->uniformLocation("projectionMatrix");
  program->modelViewMatrix = program->uniformLocation("modelViewMatrix");
  program->tex = program->uniformLocation("tex");
  program->color = program->uniformLocation("color");
  program->colorAttrib = program->attribLocation("color");
  return program;
}

bool GL_CreateBuiltinPrograms(GLContextState*) {
  GLBackendState& s = S();
  for (int32_t i = 0; i < GL_PROGRAM_COUNT; ++i) {
    if (!s.programs[i]) s.programs[i] = GL_CompileProgram(kBuiltins[i].vertex, kBuiltins[i].fragment);
  }
  for (GLProgram* p : s.programs)
    if (!p) return false;
  return true;
}

void GL_UploadProjection(GLContextState* state) {
  GLProgram* p = state ? state->currentProgram : nullptr;
  if (p && p->projectionMatrix >= 0 && state == S().current)
    Gl().UniformMatrix4fv(p->projectionMatrix, 1, 0, state->projection);
}

void GL_UploadModelView(GLContextState* state) {
  GLProgram* p = state ? state->currentProgram : nullptr;
  if (p && p->modelViewMatrix >= 0 && state == S().current)
    Gl().UniformMatrix4fv(p->modelViewMatrix, 1, 0, state->modelView);
}

void GL_UseProgram(GLContextState* state, GLProgram* program) {
  if (!state || !program) return;
  if (state->currentProgram == program) {
    if (state->uploadPending) {
      state->uploadPending = false;
      GL_UploadProjection(state);
      GL_UploadModelView(state);
    }
    return;
  }
  state->uploadPending = false;
  // The arrays the previous program used are turned off, so no stale
  // pointer is read by a later draw.
  if (state->currentProgram) EnableArrays(state->currentProgram, false);
  Gl().UseProgram(program->name);
  state->currentProgram = program;
  GL_UploadProjection(state);
  GL_UploadModelView(state);
  Gl().ActiveTexture(glc::TEXTURE0);
  if (program->tex >= 0) Gl().Uniform1i(program->tex, 0);
  EnableArrays(program, true);
}

GLProgram* GL_DrawProgram(bool textured) {
  GLContextState* state = S().current;
  if (!state) return nullptr;
  if (state->customProgram) return state->customProgram;
  return textured ? state->defaultTextured : state->defaultSolid;
}

void GL_InstallProgramSlots() {
  RenderDriver* d = Render_Driver();
  d->createProgram = CreateProgram;
  d->useProgram = UseProgram;
  d->deleteProgram = DeleteProgram;
  d->attribLocation = AttribLocation;
  d->uniformLocation = UniformLocation;
  d->setUniformFloats = SetUniformFloats;
  d->setUniformInts = SetUniformInts;
  d->bindBitmapUniform = BindBitmapUniform;
  d->drawCustomFan = DrawCustomFan;
}

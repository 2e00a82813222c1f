// The OpenGL entry points and constants the OpenGL back end uses, declared
// here with plain C++ types (no GL header is included outside the host
// layer). Every entry point is looked up by name through the host's
// procedure lookup when the first context state is made.
#pragma once

#include <cstdint>

namespace glc {
// Capabilities and buffers.
constexpr uint32_t BLEND = 0x0BE2;
constexpr uint32_t SCISSOR_TEST = 0x0C11;
constexpr uint32_t STENCIL_TEST = 0x0B90;
constexpr uint32_t DEPTH_TEST = 0x0B71;
constexpr uint32_t CULL_FACE = 0x0B44;
constexpr uint32_t COLOR_BUFFER_BIT = 0x4000;
constexpr uint32_t STENCIL_BUFFER_BIT = 0x0400;
// Primitives.
constexpr uint32_t LINE_STRIP = 0x0003;
constexpr uint32_t TRIANGLES = 0x0004;
constexpr uint32_t TRIANGLE_STRIP = 0x0005;
constexpr uint32_t TRIANGLE_FAN = 0x0006;
// Blend factors.
constexpr uint32_t ZERO = 0;
constexpr uint32_t ONE = 1;
constexpr uint32_t SRC_ALPHA = 0x0302;
constexpr uint32_t ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr uint32_t DST_COLOR = 0x0306;
constexpr uint32_t ONE_MINUS_DST_COLOR = 0x0307;
// Types and pixel formats.
constexpr uint32_t UNSIGNED_BYTE = 0x1401;
constexpr uint32_t UNSIGNED_SHORT = 0x1403;
constexpr uint32_t FLOAT = 0x1406;
constexpr uint32_t RGB = 0x1907;
constexpr uint32_t RGBA = 0x1908;
constexpr uint32_t LUMINANCE = 0x1909;
constexpr uint32_t RGBA8 = 0x8058;
constexpr uint32_t DEPTH24_STENCIL8 = 0x88F0;
// Textures.
constexpr uint32_t TEXTURE_2D = 0x0DE1;
constexpr uint32_t TEXTURE0 = 0x84C0;
constexpr uint32_t NEAREST = 0x2600;
constexpr uint32_t LINEAR = 0x2601;
constexpr uint32_t LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr uint32_t TEXTURE_MAG_FILTER = 0x2800;
constexpr uint32_t TEXTURE_MIN_FILTER = 0x2801;
constexpr uint32_t TEXTURE_WRAP_S = 0x2802;
constexpr uint32_t TEXTURE_WRAP_T = 0x2803;
constexpr uint32_t REPEAT = 0x2901;
constexpr uint32_t CLAMP_TO_EDGE = 0x812F;
constexpr uint32_t UNPACK_ALIGNMENT = 0x0CF5;
constexpr uint32_t PACK_ALIGNMENT = 0x0D05;
constexpr uint32_t MAX_TEXTURE_SIZE = 0x0D33;
constexpr uint32_t VIEWPORT = 0x0BA2;
// Stencil.
constexpr uint32_t ALWAYS = 0x0207;
constexpr uint32_t EQUAL = 0x0202;
constexpr uint32_t KEEP = 0x1E00;
constexpr uint32_t REPLACE = 0x1E01;
// Framebuffers.
constexpr uint32_t FRAMEBUFFER = 0x8D40;
constexpr uint32_t READ_FRAMEBUFFER = 0x8CA8;
constexpr uint32_t DRAW_FRAMEBUFFER = 0x8CA9;
constexpr uint32_t RENDERBUFFER = 0x8D41;
constexpr uint32_t COLOR_ATTACHMENT0 = 0x8CE0;
constexpr uint32_t STENCIL_ATTACHMENT = 0x8D20;
constexpr uint32_t FRAMEBUFFER_COMPLETE = 0x8CD5;
constexpr uint32_t FRAMEBUFFER_BINDING = 0x8CA6;
constexpr uint32_t RENDERBUFFER_BINDING = 0x8CA7;
// Shaders.
constexpr uint32_t FRAGMENT_SHADER = 0x8B30;
constexpr uint32_t VERTEX_SHADER = 0x8B31;
constexpr uint32_t COMPILE_STATUS = 0x8B81;
constexpr uint32_t LINK_STATUS = 0x8B82;
// Strings.
constexpr uint32_t VERSION = 0x1F02;
}  // namespace glc

// The entry points, in two groups: the core of OpenGL 1.1 and the 52 later
// entry points in the order they are looked up.
struct GlFunctions {
  // Core.
  void (*GetIntegerv)(uint32_t, int32_t*);
  const uint8_t* (*GetString)(uint32_t);
  uint32_t (*GetError)();
  void (*Enable)(uint32_t);
  void (*Disable)(uint32_t);
  void (*Viewport)(int32_t, int32_t, int32_t, int32_t);
  void (*Scissor)(int32_t, int32_t, int32_t, int32_t);
  void (*ClearColor)(float, float, float, float);
  void (*ClearStencil)(int32_t);
  void (*Clear)(uint32_t);
  void (*ColorMask)(uint8_t, uint8_t, uint8_t, uint8_t);
  void (*StencilFunc)(uint32_t, int32_t, uint32_t);
  void (*StencilOp)(uint32_t, uint32_t, uint32_t);
  void (*StencilMask)(uint32_t);
  void (*GenTextures)(int32_t, uint32_t*);
  void (*DeleteTextures)(int32_t, const uint32_t*);
  void (*BindTexture)(uint32_t, uint32_t);
  void (*TexParameteri)(uint32_t, uint32_t, int32_t);
  void (*TexImage2D)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*);
  void (*TexSubImage2D)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*);
  void (*PixelStorei)(uint32_t, int32_t);
  void (*DrawArrays)(uint32_t, int32_t, int32_t);
  void (*DrawElements)(uint32_t, int32_t, uint32_t, const void*);
  void (*LineWidth)(float);
  void (*ReadPixels)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
  void (*Flush)();
  void (*Finish)();
  // Later entry points.
  void (*GenFramebuffers)(int32_t, uint32_t*);
  void (*DeleteFramebuffers)(int32_t, const uint32_t*);
  void (*BindFramebuffer)(uint32_t, uint32_t);
  void (*GenRenderbuffers)(int32_t, uint32_t*);
  void (*DeleteRenderbuffers)(int32_t, const uint32_t*);
  void (*BindRenderbuffer)(uint32_t, uint32_t);
  void (*RenderbufferStorage)(uint32_t, uint32_t, int32_t, int32_t);
  void (*RenderbufferStorageMultisample)(uint32_t, int32_t, uint32_t, int32_t, int32_t);
  void (*FramebufferTexture2D)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
  void (*FramebufferRenderbuffer)(uint32_t, uint32_t, uint32_t, uint32_t);
  uint32_t (*CheckFramebufferStatus)(uint32_t);
  void (*GenerateMipmap)(uint32_t);
  uint32_t (*CreateShader)(uint32_t);
  void (*ShaderSource)(uint32_t, int32_t, const char* const*, const int32_t*);
  void (*CompileShader)(uint32_t);
  void (*GetShaderiv)(uint32_t, uint32_t, int32_t*);
  void (*DeleteShader)(uint32_t);
  uint32_t (*CreateProgram)();
  void (*AttachShader)(uint32_t, uint32_t);
  void (*LinkProgram)(uint32_t);
  void (*GetProgramiv)(uint32_t, uint32_t, int32_t*);
  void (*UseProgram)(uint32_t);
  int32_t (*GetAttribLocation)(uint32_t, const char*);
  int32_t (*GetUniformLocation)(uint32_t, const char*);
  void (*Uniform1fv)(int32_t, int32_t, const float*);
  void (*Uniform2fv)(int32_t, int32_t, const float*);
  void (*Uniform3fv)(int32_t, int32_t, const float*);
  void (*Uniform4fv)(int32_t, int32_t, const float*);
  void (*Uniform1iv)(int32_t, int32_t, const int32_t*);
  void (*Uniform2iv)(int32_t, int32_t, const int32_t*);
  void (*Uniform3iv)(int32_t, int32_t, const int32_t*);
  void (*Uniform4iv)(int32_t, int32_t, const int32_t*);
  void (*UniformMatrix4fv)(int32_t, int32_t, uint8_t, const float*);
  void (*DeleteProgram)(uint32_t);
  void (*BlitFramebuffer)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                          uint32_t);
  void (*ActiveTexture)(uint32_t);
  void (*BlendFuncSeparate)(uint32_t, uint32_t, uint32_t, uint32_t);
  void (*GetShaderInfoLog)(uint32_t, int32_t, int32_t*, char*);
  void (*GetShaderSource)(uint32_t, int32_t, int32_t*, char*);
  void (*GetProgramInfoLog)(uint32_t, int32_t, int32_t*, char*);
  void (*ValidateProgram)(uint32_t);
  void (*Uniform1f)(int32_t, float);
  void (*Uniform2f)(int32_t, float, float);
  void (*Uniform3f)(int32_t, float, float, float);
  void (*Uniform4f)(int32_t, float, float, float, float);
  void (*Uniform1i)(int32_t, int32_t);
  void (*Uniform2i)(int32_t, int32_t, int32_t);
  void (*Uniform3i)(int32_t, int32_t, int32_t, int32_t);
  void (*Uniform4i)(int32_t, int32_t, int32_t, int32_t, int32_t);
  void (*EnableVertexAttribArray)(uint32_t);
  void (*DisableVertexAttribArray)(uint32_t);
  void (*VertexAttribPointer)(uint32_t, int32_t, uint32_t, uint8_t, int32_t, const void*);
};

// The one table (all null until GL_LoadExtensions succeeded).
GlFunctions& Gl();

// The number of later entry points, looked up by name after the core ones.
constexpr int32_t GL_EXTENSION_COUNT = 52;

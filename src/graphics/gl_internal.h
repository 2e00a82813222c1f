// State and helpers shared by the files of the OpenGL back end
// (gl_context.cpp, gl_program.cpp, gl_texture.cpp, gl_slots.cpp,
// gl_text.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/gl_api.h"
#include "graphics/gl_backend.h"
#include "graphics/render.h"
#include "graphics/texture_charge.h"
#include "platform/lists.h"
#include "platform/memory.h"

constexpr uint32_t GL_TEXTURE_TAG = FourCC("GLTX");
constexpr int32_t GL_VERTEX_CAPACITY = 2048;
constexpr int64_t GL_MAX_TARGET_PIXELS = 33554432;  // 32 Mi pixels

// One linked program with its locations and name caches.
struct GLProgram {
  uint32_t name = 0;
  int32_t projectionMatrix = -1;
  int32_t modelViewMatrix = -1;
  int32_t color = -1;      // uniform
  int32_t position = -1;   // attribute
  int32_t texcoord = -1;   // attribute
  int32_t tex = -1;        // uniform
  int32_t colorAttrib = -1;
  std::unordered_map<std::string, int32_t> attribCache;
  std::unordered_map<std::string, int32_t> uniformCache;

  int32_t attribLocation(const char* attribute);
  int32_t uniformLocation(const char* uniform);
};

class GLContextList;

struct GLContextState : public element<GLContextList, GLContextState> {
  int32_t desktop = 1;
  float projection[16] = {};  // column-major
  float modelView[16] = {};
  GLProgram* defaultSolid = nullptr;
  GLProgram* defaultTextured = nullptr;
  GLProgram* customProgram = nullptr;
  float pixelScale = 1.0f;
  int32_t targetFlag = 0;
  uint32_t boundTexture = 0;
  int32_t blendSource = 0;
  int32_t blendDestination = 0;
  uint8_t blendEnabled = 0;
  GLProgram* currentProgram = nullptr;
  // Beyond the caches: the host context it belongs to, the window's
  // physical height (rows count from the bottom there), whether the last
  // clip admitted nothing, and the current viewport.
  HostGlContext* context = nullptr;
  int32_t windowHeight = 0;
  bool clipEmpty = false;
  int32_t viewport[4] = {};
  // Another context used the shared programs since: the matrices go to the
  // program in use again at its next use.
  bool uploadPending = false;
  // A window is drawn into its own framebuffer, which keeps its pixels from
  // frame to frame (a swapped back buffer does not), and copied into the
  // back buffer when presented (unless drawn in place, below).
  uint32_t windowFramebuffer = 0;
  uint32_t windowColour = 0;  // its colour renderbuffer
  uint32_t windowStencil = 0;  // its depth-stencil renderbuffer (the clip masks)
  int32_t windowBufferWidth = 0;
  int32_t windowBufferHeight = 0;
  bool presentPending = false;  // drawn since the last present
  // The drawable size whose whole frame the back buffer holds since a
  // present that did not swap (0 x 0: nothing known): later frames show
  // only their painted parts.
  int32_t shownWidth = 0;
  int32_t shownHeight = 0;
  // The back buffer holds the whole frame at the shown size and keeps it
  // (parts are shown without swaps), and the window's framebuffer has a
  // stencil: frames are drawn straight into it, and a present copies
  // nothing. The window's own framebuffer is not kept meanwhile.
  bool inPlace = false;
};

class GLContextList : public list<GLContextList, GLContextState> {};

// One per bitmap, bitmap font or glyph atlas texture. A tagged block, so a
// stale pointer in a bitmap's texture slot is recognised.
struct GLTextureRecord {
  uint32_t texture = 0;
  uint32_t framebuffer = 0;
  uint32_t stencil = 0;
  uint32_t multisampleColour = 0;
  uint32_t multisampleFramebuffer = 0;
  int32_t savedFramebuffer = 0;
  float savedPixelScale = 1.0f;
  int32_t savedTargetFlag = 0;
  uint8_t premultiplied = 0;
  int32_t wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  // The window's projection and viewport while the target is bound.
  float savedProjection[16] = {};
  int32_t savedViewport[4] = {};
  bool savedClipEmpty = false;
  // The owner's texture and release-callback fields, cleared when the
  // record goes.
  Bitmap* bitmap = nullptr;
  void** textureSlot = nullptr;
  BitmapReleaseProc* releaseSlot = nullptr;
  // The storage of the texture and its buffers, charged to whoever pays
  // for the owning bitmap; given back when the record goes.
  TextureCharge charge;
};

// The seven built-in programs.
enum GlProgramIndex : int32_t {
  GL_PROGRAM_SOLID = 0,
  GL_PROGRAM_TEXTURED,
  GL_PROGRAM_SOLID_DISCARD,
  GL_PROGRAM_TEXTURED_DISCARD,
  GL_PROGRAM_COVERAGE_TEXT,
  GL_PROGRAM_DISTANCE_TEXT,
  GL_PROGRAM_VERTEX_COLOUR,
  GL_PROGRAM_COUNT
};

struct GLBackendState {
  GLContextList contexts;
  GLContextState* current = nullptr;
  float displayScale = 1.0f;
  uint8_t multisample = 0;
  GLProgram* programs[GL_PROGRAM_COUNT] = {};
  bool extensionsLoaded = false;
  float positions[GL_VERTEX_CAPACITY * 2] = {};
  float texcoords[GL_VERTEX_CAPACITY * 2] = {};
  std::vector<float> vertices;  // interleaved text vertices
  std::unordered_map<uint64_t, GLTextureRecord*> glyphs;
  std::vector<uint64_t> waitingGlyphs;
};

GLBackendState& GL_State();

// Matrices (column-major).
void GL_Identity(float* m);
void GL_Ortho(float* m, float left, float right, float bottom, float top, float nearZ, float farZ);

// Ready to draw: a current state whose clip admits something.
bool GL_Ready();

// Programs (gl_program.cpp).
uint32_t GL_CompileShader(const char* const* sources, int32_t count, uint32_t type);
[[nodiscard]] GLProgram* GL_CompileProgram(const char* vertexSource, const char* fragmentSource);
[[nodiscard]] bool GL_CreateBuiltinPrograms(GLContextState* state);
void GL_UseProgram(GLContextState* state, GLProgram* program);
// The program a drawing slot uses: the custom one, else the default solid
// or textured one.
GLProgram* GL_DrawProgram(bool textured);
// Uploads the projection (or model-view) of the state to its program.
void GL_UploadProjection(GLContextState* state);
void GL_UploadModelView(GLContextState* state);
void GL_InstallProgramSlots();

// Cached state changes of the current context.
void GL_SetBlend(bool enabled, uint32_t source, uint32_t destination);
void GL_BindTexture(uint32_t texture);
void GL_SetTextureParameters(GLTextureRecord* record, int32_t wrapS, int32_t wrapT, int32_t minFilter,
                             int32_t magFilter);
// Every context forgets its bound texture (a texture was deleted).
void GL_ResetBoundTextures();

// Texture records (gl_texture.cpp).
[[nodiscard]] GLTextureRecord* GL_NewRecord();
void GL_DeleteRecord(GLTextureRecord* record);  // deletes its GL objects too
GLTextureRecord* GL_RecordOf(const Bitmap* bitmap);
GLTextureRecord* GL_TextureOf(Bitmap* bitmap);  // uploads when missing
void GL_FreeTextureRecord(void* record);         // bitmaps' release callback
void GL_PrepareBitmap(Bitmap* bitmap);
void GL_CreateRenderTarget(Bitmap* bitmap);
void GL_BeginRenderTarget(Bitmap* bitmap);
Bitmap* GL_EndRenderTarget(Bitmap* bitmap);
void GL_CreateMultisampleTarget(Bitmap* bitmap, int32_t samples);
void GL_BeginMultisampleTarget(Bitmap* bitmap);
Bitmap* GL_EndMultisampleTarget(Bitmap* bitmap, int32_t resolve);
void GL_UpdateBitmapPixels(Bitmap* bitmap, const uint8_t* pixels, int32_t width, int32_t height);

// Text (gl_text.cpp).
void GL_DrawTextLayout(const DecoratedLayout* layout, int32_t x, int32_t y);
void GL_InstallTextHooks();
void GL_ReleaseWaitingGlyphs();
void GL_ReleaseAllGlyphs();

// Slots (gl_slots.cpp).
void GL_InstallSlots();

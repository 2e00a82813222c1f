// The textures both back ends make of bitmaps whose memory someone counts:
// charged to those books before they are made (a bitmap's texture, a render
// target with and without its stencil), given back when they go, not made
// when the books refuse them; the bitmaps nobody counts are charged nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <set>

#include "graphics/bitmap.h"
#include "graphics/gl_fixture.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "graphics/softdevice/softdevice.h"
#include "graphics/texture_charge.h"
#include "platform/error.h"

namespace {

// The books of a few bitmaps, as the runtime keeps its budget.
struct Books {
  std::set<const Bitmap*> paid;
  uint64_t limit = UINT64_MAX;
  uint64_t used = 0;
  int32_t refused = 0;
};

constexpr uint64_t kMark = 7;

int32_t Charge(void* user, const Bitmap* bitmap, uint64_t bytes, uint64_t* mark) {
  Books* books = static_cast<Books*>(user);
  *mark = 0;
  if (!books->paid.count(bitmap)) return 1;
  if (bytes > books->limit - books->used) {
    books->refused++;
    return Error_Set("Out of memory: refused");
  }
  books->used += bytes;
  *mark = kMark;
  return 1;
}

void Refund(void* user, uint64_t mark, uint64_t bytes) {
  Books* books = static_cast<Books*>(user);
  EXPECT_EQ(kMark, mark);
  ASSERT_LE(bytes, books->used);
  books->used -= bytes;
}

enum class ChargeMake { Texture, Target, StencilTarget };

struct ChargeCase {
  ChargeMake make;
  uint64_t bytes;  // what the back end keeps for a 30 x 20 bitmap
};

// Makes what the case makes of the bitmap inside the back end's frame.
using Frame = std::function<void(const std::function<void()>&)>;

void MakeFor(ChargeMake make, Bitmap* b, const Frame& frame) {
  if (make == ChargeMake::StencilTarget) b->flags |= BITMAP_FLAG_STENCIL;
  frame([&] {
    if (make == ChargeMake::Texture) Render_Driver()->prepareBitmap(b);
    else Render_Driver()->createRenderTarget(b);
  });
}

void ExpectCharged(const ChargeCase* cases, size_t count, const Frame& frame) {
  Books books;
  TextureChargeHooks hooks;
  hooks.charge = Charge;
  hooks.refund = Refund;
  hooks.user = &books;
  Texture_SetChargeHooks(&hooks);
  for (size_t i = 0; i < count; ++i) {
    const ChargeCase& c = cases[i];
    SCOPED_TRACE(int(c.make));
    Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, 30, 20, 0);
    ASSERT_NE(nullptr, b);
    books.paid.insert(b);
    MakeFor(c.make, b, frame);
    EXPECT_NE(nullptr, b->texture);
    EXPECT_EQ(c.bytes, books.used) << "charged before it was made";
    frame([&] { Render_Driver()->prepareBitmap(b); });
    EXPECT_EQ(c.bytes, books.used) << "once";
    Bitmap_ReleaseTexture(b);
    EXPECT_EQ(0u, books.used) << "given back when it goes";

    // Refused: not made, nothing charged.
    books.limit = c.bytes - 1;
    b->flags = 0;
    MakeFor(c.make, b, frame);
    EXPECT_EQ(nullptr, b->texture);
    EXPECT_EQ(0u, books.used);
    EXPECT_EQ(1, books.refused);
    books.refused = 0;
    books.limit = UINT64_MAX;

    // Nobody's books: made, charged nothing.
    books.paid.erase(b);
    b->flags = 0;
    MakeFor(c.make, b, frame);
    EXPECT_NE(nullptr, b->texture);
    EXPECT_EQ(0u, books.used);
    Bitmap_Free(b);
  }
  Texture_SetChargeHooks(nullptr);
}

class TextureChargeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Texture_SetChargeHooks(nullptr);
    if (Render_GetBackend()) {
      Render_ReleaseAll();
      Render_Uninstall();
    }
  }
};

// SoftDevice keeps each texel in a 32-bit word and a stencil byte a pixel,
// at the bitmap's own size.
TEST_F(TextureChargeTest, Direct3DChargesItsTexturesAndTargets) {
  ASSERT_EQ(1, ScratchTarget_Install());
  const uint64_t colour = uint64_t(SoftDevice_StorageBytes(SD_FMT_A8R8G8B8, 30, 20));
  const uint64_t stencil = uint64_t(SoftDevice_StorageBytes(SD_FMT_D24S8, 30, 20));
  EXPECT_EQ(30u * 20 * 4, colour);
  EXPECT_EQ(30u * 20, stencil);
  const ChargeCase cases[] = {
      {ChargeMake::Texture, colour}, {ChargeMake::Target, colour}, {ChargeMake::StencilTarget, colour + stencil}};
  ExpectCharged(cases, std::size(cases), [](const std::function<void()>& make) {
    ScratchTarget_BeginFrame();
    make();
    Render_EndFrame();
  });
}

class GLTextureChargeTest : public GLFixture {
 protected:
  void TearDown() override {
    Texture_SetChargeHooks(nullptr);
    GLFixture::TearDown();
  }
};

// OpenGL textures are powers of two (32 x 32 RGBA for 30 x 20); a target's
// stencil is a DEPTH24_STENCIL8 buffer of the same size.
TEST_F(GLTextureChargeTest, OpenGLChargesItsTexturesAndTargets) {
  const uint64_t plane = 32u * 32 * 4;
  const ChargeCase cases[] = {
      {ChargeMake::Texture, plane}, {ChargeMake::Target, plane}, {ChargeMake::StencilTarget, 2 * plane}};
  ExpectCharged(cases, std::size(cases), [](const std::function<void()>& make) { make(); });
}

}  // namespace

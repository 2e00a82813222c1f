// Golden pictures: the one helper every test that compares drawn pixels
// with a committed picture uses.
//
// A golden is an opaque 8-bit RGB PNG (no alpha channel, so any viewer shows
// it as the user would see it) under tests/<subsystem>/golden/<name>.png;
// each test program knows its folder (ORVEX_GOLDEN_DIR, set by the build:
// a suite under a net/ folder shares its subsystem's folder).
//
// Pixels come in as 0xAARRGGBB words. How the alpha byte is read:
//   - GOLDEN_ALPHA_IGNORED (the default): the picture was drawn over an
//     opaque fill, so the red, green and blue bytes are what shows; the
//     alpha byte only follows the colour words' alpha field and is dropped.
//   - GOLDEN_ALPHA_OVER_CHECKER: the pixels carry real (straight, not
//     premultiplied) transparency, as a canvas's own render target does;
//     they are composited over a fixed checker of two greys (8-pixel
//     squares, 0x505050 and 0x707070) so the transparent parts show.
//
// The comparison works on the resulting RGB, per channel: a pixel differs
// when any channel is off by more than the tolerance, and the check fails
// when more pixels differ than the options allow. On a failure the actual
// picture and a diff picture (the golden dimmed to grey, differing pixels in
// red) are written below <build>/golden-failures/ and the message says where.
//
// A picture of one flat colour (every pixel within the tolerance of the
// first) pins nothing: it fails, whether it is the golden on disk or the
// picture being compared or written.
//
// Only ORVEX_UPDATE_GOLDEN=1, exactly, rewrites goldens ("0", empty or any
// other value compares): a picture that would fail the comparison (a
// missing, unreadable or flat golden, one with an alpha channel, another
// size, too many differing pixels) is written; a picture that still matches
// within the tolerance leaves the file alone, so an update run changes only
// the pictures that changed.
// tools/update-goldens.sh does that for every golden test; look at each
// rewritten picture before committing it.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

enum GoldenAlpha : int32_t {
  GOLDEN_ALPHA_IGNORED = 0,
  GOLDEN_ALPHA_OVER_CHECKER = 1,
};

struct GoldenOptions {
  int32_t tolerance = 8;    // per channel, 0..255
  int32_t strayPixels = 0;  // pixels allowed beyond the tolerance
  GoldenAlpha alpha = GOLDEN_ALPHA_IGNORED;
};

struct GoldenResult {
  bool ok = false;
  bool written = false;  // the golden file was (re)written
  std::string message;   // why it failed, or what was written
};

// The checker colour under pixel (x, y) of a transparent picture.
uint32_t Golden_CheckerAt(int32_t x, int32_t y);

// The opaque picture a golden holds for these pixels: 0xFFRRGGBB words.
std::vector<uint32_t> Golden_ToOpaque(const uint32_t* pixels, int32_t w, int32_t h, GoldenAlpha alpha);

// Whether every pixel lies within tolerance of the first (per channel,
// alpha ignored).
bool Golden_IsFlat(const uint32_t* pixels, size_t count, int32_t tolerance);

// Whether ORVEX_UPDATE_GOLDEN is exactly "1".
bool Golden_UpdateRequested();

// A PNG of 0xAARRGGBB words: RGB when withAlpha is 0, else RGBA (for
// fixtures that need their alpha; goldens are always RGB). Empty on
// failure.
std::vector<uint8_t> Golden_EncodePng(const uint32_t* pixels, int32_t w, int32_t h, int32_t withAlpha);

// A PNG file's pixels as 0xAARRGGBB words; hasAlpha (optional) tells
// whether the file stores an alpha channel. 0 on failure.
int32_t Golden_DecodePng(const std::vector<uint8_t>& bytes, std::vector<uint32_t>* pixels, int32_t* w,
                         int32_t* h, int32_t* hasAlpha);

// Checks pixels against the golden file at goldenPath (or rewrites it, see
// above); failure pictures go to failureDir as <name>.actual.png and
// <name>.diff.png, name being the golden file's stem.
GoldenResult Golden_Check(const std::string& goldenPath, const std::string& failureDir, const uint32_t* pixels,
                          int32_t w, int32_t h, const GoldenOptions& options);

// Golden_Check on <goldenDir>/<name>.png with failures below
// <binaryDir>/golden-failures/; a failure is a test failure at where.
void Golden_ExpectIn(const char* goldenDir, const char* binaryDir, const char* name,
                     const std::vector<uint32_t>& pixels, int32_t w, int32_t h, const GoldenOptions& options,
                     const std::source_location& where);

#if defined(ORVEX_GOLDEN_DIR) && defined(ORVEX_BINARY_DIR)
// The test program's golden named name (no extension).
inline void Golden_Expect(const char* name, const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                          const GoldenOptions& options = GoldenOptions(),
                          const std::source_location& where = std::source_location::current()) {
  Golden_ExpectIn(ORVEX_GOLDEN_DIR, ORVEX_BINARY_DIR, name, pixels, w, h, options, where);
}
#endif

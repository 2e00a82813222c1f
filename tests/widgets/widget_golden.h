// Golden pictures of the widget tests: PNG files under
// tests/widgets/golden/, compared per channel with a small tolerance.
// With ORVEX_UPDATE_GOLDEN=1 in the environment a comparison writes the
// picture instead; tools/update-widget-goldens.sh runs the golden test that
// way (look at every rewrite before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/png.h"

namespace widgetgolden {

inline uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

// An RGBA PNG of 0xAARRGGBB words, with stored (uncompressed) deflate
// blocks.
inline std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
      raw.push_back(uint8_t(p >> 24));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
    if (n == 0) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, uint32_t(w));
  Put32(header, uint32_t(h));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

inline std::string Path(const char* name) {
  return std::string(ORVEX_SOURCE_DIR) + "/tests/widgets/golden/" + name + ".png";
}

// Compares the picture with the golden file (or writes it on request).
// Channels may differ by tolerance; every mismatch is counted.
inline void ExpectGolden(const char* name, const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                         int32_t tolerance = 8) {
  const std::string path = Path(name);
  const char* update = std::getenv("ORVEX_UPDATE_GOLDEN");
  if (update && *update == '1') {
    std::vector<uint8_t> png = EncodePng(pixels, w, h);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    return;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f) << "missing golden picture " << path << " (ORVEX_UPDATE_GOLDEN=1 writes it)";
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  Bitmap* golden = Image_DecodePng(bytes.data(), int64_t(bytes.size()));
  ASSERT_NE(nullptr, golden) << path;
  ASSERT_EQ(w, int32_t(golden->width));
  ASSERT_EQ(h, int32_t(golden->height));
  const uint32_t* g = reinterpret_cast<const uint32_t*>(Bitmap_GetPixels(golden));
  int32_t mismatches = 0;
  for (int32_t i = 0; i < w * h; ++i) {
    for (int s = 0; s < 32; s += 8) {
      const int32_t d = int32_t((pixels[size_t(i)] >> s) & 0xFF) - int32_t((g[i] >> s) & 0xFF);
      if (d > tolerance || d < -tolerance) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << name << ": pixel (" << i % w << ", " << i / w << ") is " << std::hex << pixels[size_t(i)]
                        << ", golden " << g[i];
        }
        break;
      }
    }
  }
  EXPECT_EQ(0, mismatches) << name;
  Bitmap_Free(golden);
}

}  // namespace widgetgolden

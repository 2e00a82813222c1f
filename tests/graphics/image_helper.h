// PNG fixtures written with libpng, raw PNG chunks, and temporary folders
// for the image, resource and font tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngFixture {
  int width = 1;
  int height = 1;
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  bool interlaced = false;
  // Packed rows exactly as libpng takes them (16-bit samples big-endian).
  std::vector<uint8_t> rows;
  std::vector<png_color> palette;
  std::vector<uint8_t> transparency;  // tRNS alphas of the palette entries
};

// The fixture encoded as a PNG file in memory.
std::vector<uint8_t> EncodePng(const PngFixture& fixture);

// A PNG holding only the signature, an IHDR of the given size (RGBA, 8 bits),
// a token IDAT and an IEND: enough for a decoder to learn the size.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height);

// The 0x8888 words of a decoded bitmap (row by row).
struct Bitmap;
std::vector<uint32_t> BitmapWords(const Bitmap* bitmap);

// A fresh folder under /tmp, removed with everything in it on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void write(const std::string& name, const std::string& text) const;
  void makeFolder(const std::string& name) const;

 private:
  std::string path_;
};

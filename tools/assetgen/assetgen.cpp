// Draws every named image of the table at normal and double density, and
// the default skin "Pixel".
//
//   orvex_assetgen <output folder> <records file> [<skins folder>]
//
// Writes "<folder>/<name>.png" and "<folder>/<name>@2x.png" for each row
// (RGBA, 8 bits a channel), the records file that the programs link as the
// built-in images, and "<folder>/images.txt" with one line
// "<name> <width> <height>" (logical pixels) per row, last, so the list
// exists only when every image does.
//
// With a skins folder, also the skin "<skins folder>/Pixel": the widgets'
// images (the rows under "object/", both densities) as the widgets look in
// the Pixel style, which is also their built-in look, the style files
// "object/knob.xml" and "object/ringarea.xml" naming that style, and, last,
// "skin.txt" listing every file of the skin.
//
// Records file: "OVBI", u32 count, count entries of 16 bytes {u32 offset of
// the name, u32 offset of the bitmap, u32 bitmap bytes, u32 0}, the names
// (each ending in 0), then the bitmaps, each at a 16-byte boundary: a 40-byte
// header (format 0x8888, width, height, every other field 0) followed by the
// pixels as little-endian words alpha << 24 | red << 16 | green << 8 | blue.
// Each row gives two entries: "<name>" and "<name>@2x".
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "images.h"

namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

struct Record {
  std::string name;
  std::vector<uint8_t> bytes;
};

Record MakeRecord(const std::string& name, const Canvas& canvas) {
  std::vector<uint8_t> rgba = canvas.rgba();
  Record r{name, std::vector<uint8_t>(40, 0)};
  Put16(r.bytes, 0, 0x8888);
  Put16(r.bytes, 2, uint32_t(canvas.width()));
  Put16(r.bytes, 4, uint32_t(canvas.height()));
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    r.bytes.insert(r.bytes.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
  }
  return r;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string RecordsFile(const std::vector<Record>& records) {
  std::vector<uint8_t> blob(8 + records.size() * 16, 0);
  std::memcpy(blob.data(), "OVBI", 4);
  Put32(blob, 4, uint32_t(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    Put32(blob, 8 + i * 16, uint32_t(blob.size()));
    blob.insert(blob.end(), records[i].name.begin(), records[i].name.end());
    blob.push_back(0);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    blob.resize((blob.size() + 15) & ~size_t(15), 0);
    Put32(blob, 8 + i * 16 + 4, uint32_t(blob.size()));
    Put32(blob, 8 + i * 16 + 8, uint32_t(records[i].bytes.size()));
    blob.insert(blob.end(), records[i].bytes.begin(), records[i].bytes.end());
  }
  return std::string(blob.begin(), blob.end());
}

bool WritePng(const std::string& path, const Canvas& canvas) {
  std::vector<uint8_t> pixels = canvas.rgba();
  std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(temporary.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(canvas.width()), png_uint_32(canvas.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < canvas.height(); ++y) png_write_row(png, &pixels[size_t(y) * canvas.width() * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The style file of a widget class that reads its style from the skin.
const char kPixelStyle[] =
    "<skin>\n"
    "  <style name=\"Pixel\"/>\n"
    "</skin>\n";

bool WriteSkin(const std::filesystem::path& skins) {
  const std::filesystem::path folder = skins / "Pixel";
  std::string list;
  for (const NamedImage& image : NamedImages()) {
    const std::string name = image.name;
    if (name.rfind("object/", 0) != 0) continue;
    for (int density = 1; density <= 2; ++density) {
      const std::string file = name + (density == 2 ? "@2x.png" : ".png");
      const std::filesystem::path path = folder / file;
      std::error_code error;
      std::filesystem::create_directories(path.parent_path(), error);
      Canvas canvas(image.width, image.height, density);
      image.draw(canvas);
      if (!WritePng(path.string(), canvas)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
      }
      list += file + "\n";
    }
  }
  for (const char* style : {"object/knob.xml", "object/ringarea.xml"}) {
    const std::filesystem::path path = folder / style;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (!WriteFile(path.string(), kPixelStyle)) {
      std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
      return false;
    }
    list += std::string(style) + "\n";
  }
  const std::string listPath = (folder / "skin.txt").string();
  if (!WriteFile(listPath, list)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", listPath.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <output folder> <records file> [<skins folder>]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::string list;
  std::vector<Record> records;
  for (const NamedImage& image : NamedImages()) {
    for (int density = 1; density <= 2; ++density) {
      std::filesystem::path file = folder / (std::string(image.name) + (density == 2 ? "@2x.png" : ".png"));
      std::error_code error;
      std::filesystem::create_directories(file.parent_path(), error);
      Canvas canvas(image.width, image.height, density);
      image.draw(canvas);
      records.push_back(MakeRecord(std::string(image.name) + (density == 2 ? "@2x" : ""), canvas));
      if (!WritePng(file.string(), canvas)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", file.c_str());
        return 1;
      }
    }
    list += std::string(image.name) + " " + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  }
  if (!WriteFile(argv[2], RecordsFile(records))) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc == 4 && !WriteSkin(std::filesystem::path(argv[3]))) return 1;
  std::string listPath = (folder / "images.txt").string();
  if (!WriteFile(listPath, list)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", listPath.c_str());
    return 1;
  }
  return 0;
}

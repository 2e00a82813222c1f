// Draws every named image of the table at normal and double density.
//
//   orvex_assetgen <output folder>
//
// Writes "<folder>/<name>.png" and "<folder>/<name>@2x.png" for each row
// (RGBA, 8 bits a channel) and "<folder>/images.txt" with one line
// "<name> <width> <height>" (logical pixels) per row, last, so the list
// exists only when every image does.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "images.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::string list;
  for (const NamedImage& image : NamedImages()) {
    for (int density = 1; density <= 2; ++density) {
      std::filesystem::path file = folder / (std::string(image.name) + (density == 2 ? "@2x.png" : ".png"));
      std::error_code error;
      std::filesystem::create_directories(file.parent_path(), error);
      Canvas canvas(image.width, image.height, density);
      image.draw(canvas);
      if (!WritePng(file.string(), canvas)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", file.c_str());
        return 1;
      }
    }
    list += std::string(image.name) + " " + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  }
  std::string listPath = (folder / "images.txt").string();
  std::string temporary = listPath + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  bool ok = f && std::fwrite(list.data(), 1, list.size(), f) == list.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), listPath.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "assetgen: cannot write %s\n", listPath.c_str());
    return 1;
  }
  return 0;
}

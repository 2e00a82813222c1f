// Golden pictures: reading, writing and comparing (see golden.h). PNG files
// are read and written with libpng, not with the product's own decoder, so
// a fault there cannot hide behind the goldens.
#include "common/golden.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

constexpr uint32_t kCheckerDark = 0x505050u;
constexpr uint32_t kCheckerLight = 0x707070u;
constexpr int32_t kCheckerSquare = 8;
// Failures named one by one in the message; the rest are counted.
constexpr int32_t kListedPixels = 5;

int32_t Channel(uint32_t word, int32_t shift) { return int32_t((word >> shift) & 0xFFu); }

bool Within(uint32_t a, uint32_t b, int32_t tolerance) {
  for (int32_t shift = 0; shift < 24; shift += 8) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  }
  return true;
}

std::string Hex(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", word & 0xFFFFFFu);
  return text;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out->insert(out->end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Writes beside the target and renames over it: a failed write never leaves
// a half-written picture.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string temporary = path + ".part";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string Stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The golden dimmed to grey with the differing pixels in red.
std::vector<uint32_t> DiffPicture(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& golden,
                                  int32_t tolerance) {
  std::vector<uint32_t> diff(golden.size());
  for (size_t i = 0; i < golden.size(); ++i) {
    if (!Within(actual[i], golden[i], tolerance)) {
      diff[i] = 0xFFFF0000u;
      continue;
    }
    const uint32_t grey =
        uint32_t(Channel(golden[i], 16) * 3 + Channel(golden[i], 8) * 6 + Channel(golden[i], 0)) / 10 / 3 + 40;
    diff[i] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
  }
  return diff;
}

// The actual picture (and the diff when there is one) below failureDir;
// the message's tail names them.
std::string WriteFailurePictures(const std::string& failureDir, const std::string& stem,
                                 const std::vector<uint32_t>& actual, int32_t w, int32_t h,
                                 const std::vector<uint32_t>* diff) {
  std::string error;
  const std::string actualPath = failureDir + "/" + stem + ".actual.png";
  if (!WriteFile(actualPath, Golden_EncodePng(actual.data(), w, h, 0), &error)) return "\n  (" + error + ")";
  std::string out = "\n  actual: " + actualPath;
  if (diff) {
    const std::string diffPath = failureDir + "/" + stem + ".diff.png";
    if (!WriteFile(diffPath, Golden_EncodePng(diff->data(), w, h, 0), &error)) return out + "\n  (" + error + ")";
    out += "\n  diff:   " + diffPath;
  }
  return out;
}

GoldenResult Failed(std::string message) {
  GoldenResult r;
  r.message = std::move(message);
  return r;
}

// Why a picture does not match its golden file ("" when it does); headline
// is its first line, diff the diff picture when the sizes agree.
struct Mismatch {
  std::string why;
  std::string headline;
  std::vector<uint32_t> diff;
};

Mismatch Compare(const std::string& goldenPath, const std::vector<uint32_t>& actual, int32_t w, int32_t h,
                 const GoldenOptions& options) {
  Mismatch m;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> golden;
  int32_t gw = 0, gh = 0, goldenAlpha = 0;
  if (!ReadFile(goldenPath, &bytes)) {
    m.why = m.headline = "missing golden picture";
    return m;
  }
  if (!Golden_DecodePng(bytes, &golden, &gw, &gh, &goldenAlpha)) {
    m.why = m.headline = "not a readable PNG file";
    return m;
  }
  if (goldenAlpha) {
    m.why = m.headline = "stored with an alpha channel; goldens are opaque RGB";
    return m;
  }
  if (Golden_IsFlat(golden.data(), golden.size(), options.tolerance)) {
    m.why = m.headline = "the golden is one flat colour (" + Hex(golden[0]) + "), which pins nothing";
    return m;
  }
  if (gw != w || gh != h) {
    m.why = m.headline = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + ", the golden " +
                         std::to_string(gw) + " x " + std::to_string(gh);
    return m;
  }
  int32_t differing = 0;
  std::ostringstream listed;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (Within(actual[i], golden[i], options.tolerance)) continue;
    if (++differing <= kListedPixels) {
      listed << "\n  (" << i % size_t(w) << ", " << i / size_t(w) << ") is " << Hex(actual[i]) << ", golden "
             << Hex(golden[i]);
    }
  }
  if (differing <= options.strayPixels) return m;
  m.headline = std::to_string(differing) + " pixels differ by more than " + std::to_string(options.tolerance) +
               " in a channel (" + std::to_string(options.strayPixels) + " allowed)";
  m.why = m.headline + listed.str();
  m.diff = DiffPicture(actual, golden, options.tolerance);
  return m;
}

}  // namespace

uint32_t Golden_CheckerAt(int32_t x, int32_t y) {
  return ((x / kCheckerSquare + y / kCheckerSquare) % 2) ? kCheckerLight : kCheckerDark;
}

std::vector<uint32_t> Golden_ToOpaque(const uint32_t* pixels, int32_t w, int32_t h, GoldenAlpha alpha) {
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      const uint32_t p = pixels[i];
      if (alpha == GOLDEN_ALPHA_IGNORED) {
        out[i] = 0xFF000000u | p;
        continue;
      }
      const uint32_t a = p >> 24;
      const uint32_t under = Golden_CheckerAt(x, y);
      uint32_t word = 0xFF000000u;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t over = uint32_t(Channel(p, shift)) * a + uint32_t(Channel(under, shift)) * (255 - a);
        word |= ((over + 127) / 255) << shift;
      }
      out[i] = word;
    }
  }
  return out;
}

bool Golden_IsFlat(const uint32_t* pixels, size_t count, int32_t tolerance) {
  for (size_t i = 1; i < count; ++i) {
    if (!Within(pixels[i], pixels[0], tolerance)) return false;
  }
  return true;
}

bool Golden_UpdateRequested() {
  const char* value = std::getenv("ORVEX_UPDATE_GOLDEN");
  return value && std::strcmp(value, "1") == 0;
}

std::vector<uint8_t> Golden_EncodePng(const uint32_t* pixels, int32_t w, int32_t h, int32_t withAlpha) {
  if (w <= 0 || h <= 0) return {};
  const int32_t channels = withAlpha ? 4 : 3;
  std::vector<uint8_t> bytes(size_t(w) * size_t(h) * size_t(channels));
  for (size_t i = 0, at = 0; i < size_t(w) * size_t(h); ++i) {
    bytes[at++] = uint8_t(pixels[i] >> 16);
    bytes[at++] = uint8_t(pixels[i] >> 8);
    bytes[at++] = uint8_t(pixels[i]);
    if (withAlpha) bytes[at++] = uint8_t(pixels[i] >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w);
  image.height = png_uint_32(h);
  image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr)) return {};
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, bytes.data(), 0, nullptr)) return {};
  png.resize(size);
  return png;
}

int32_t Golden_DecodePng(const std::vector<uint8_t>& bytes, std::vector<uint32_t>* pixels, int32_t* w,
                         int32_t* h, int32_t* hasAlpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return 0;
  if (hasAlpha) *hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) ? 1 : 0;
  // A picture too large for a test is a broken file, not a golden.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return 0;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return 0;
  *w = int32_t(image.width);
  *h = int32_t(image.height);
  pixels->resize(size_t(*w) * size_t(*h));
  for (size_t i = 0; i < pixels->size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    (*pixels)[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  return 1;
}

GoldenResult Golden_Check(const std::string& goldenPath, const std::string& failureDir, const uint32_t* pixels,
                          int32_t w, int32_t h, const GoldenOptions& options) {
  if (!pixels || w <= 0 || h <= 0) return Failed(goldenPath + ": no picture to compare (" + std::to_string(w) +
                                                  " x " + std::to_string(h) + ")");
  const std::vector<uint32_t> actual = Golden_ToOpaque(pixels, w, h, options.alpha);
  const std::string stem = Stem(goldenPath);
  if (Golden_IsFlat(actual.data(), actual.size(), options.tolerance)) {
    return Failed(goldenPath + ": the picture is one flat colour (" + Hex(actual[0]) +
                  "), which pins nothing: is the drawing under test switched off?" +
                  WriteFailurePictures(failureDir, stem, actual, w, h, nullptr));
  }
  const Mismatch m = Compare(goldenPath, actual, w, h, options);
  if (m.why.empty()) {
    GoldenResult r;
    r.ok = true;
    return r;
  }
  if (Golden_UpdateRequested()) {
    std::string error;
    const std::vector<uint8_t> png = Golden_EncodePng(actual.data(), w, h, 0);
    if (png.empty()) return Failed(goldenPath + ": the picture could not be encoded");
    if (!WriteFile(goldenPath, png, &error)) return Failed(goldenPath + ": " + error);
    GoldenResult r;
    r.ok = true;
    r.written = true;
    r.message = "wrote " + goldenPath + " (" + m.headline + ")";
    return r;
  }
  return Failed(goldenPath + ": " + m.why +
                "\n  (ORVEX_UPDATE_GOLDEN=1, as tools/update-goldens.sh sets it, rewrites the golden)" +
                WriteFailurePictures(failureDir, stem, actual, w, h, m.diff.empty() ? nullptr : &m.diff));
}

void Golden_ExpectIn(const char* goldenDir, const char* binaryDir, const char* name,
                     const std::vector<uint32_t>& pixels, int32_t w, int32_t h, const GoldenOptions& options,
                     const std::source_location& where) {
  const std::string dir = goldenDir;
  const std::string path = dir + "/" + name + ".png";
  // Failures keep the golden's place below the source tree's tests folder.
  std::string relative = dir;
  const size_t tests = relative.rfind("/tests/");
  if (tests != std::string::npos) relative = relative.substr(tests + 7);
  const std::string failureDir = std::string(binaryDir) + "/golden-failures/" + relative;
  GoldenResult r;
  if (w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h)) {
    r.message = path + ": " + std::to_string(pixels.size()) + " pixels given for " + std::to_string(w) + " x " +
                std::to_string(h);
  } else {
    r = Golden_Check(path, failureDir, pixels.data(), w, h, options);
  }
  if (!r.ok) {
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << r.message;
  } else if (r.written) {
    std::printf("golden: %s\n", r.message.c_str());
  }
}

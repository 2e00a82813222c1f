// The command line of the program entry: the renderer option, the kept
// arguments and their bytes, and the limits of the buffer and the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_args.h"
#include "common/error_text.h"
#include "platform/error.h"
#include "platform/strings.h"

namespace {

struct Parsed {
  int32_t ok = 0;
  int32_t renderer = -1;
  std::vector<std::string> kept;
  std::string error;
};

Parsed Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  static AppArguments arguments;
  Parsed p;
  p.ok = App_ParseArguments(int32_t(argv.size()), argv.data(), &arguments);
  p.renderer = arguments.renderer;
  if (p.ok) {
    for (int32_t i = 0; i < arguments.count; ++i) p.kept.push_back(arguments.table[i]);
    EXPECT_EQ(nullptr, arguments.table[arguments.count]);
  } else {
    p.error = LastErrorText();
  }
  return p;
}

struct RendererCase {
  const char* name;
  std::vector<std::string> line;
  int32_t renderer;
  std::vector<std::string> kept;
};

TEST(AppArgumentsTest, RendererOptionIsTakenOutAndChoosesTheRenderer) {
  const std::string exe = "/opt/orvex/orvex-editor";
  const RendererCase cases[] = {
      {"no option", {exe}, APP_RENDERER_DIRECTX, {exe}},
      {"opengl in capitals", {exe, "-gpu=OPENGL"}, APP_RENDERER_OPENGL, {exe}},
      {"option in capitals", {exe, "-GPU=directx"}, APP_RENDERER_DIRECTX, {exe}},
      {"mixed case", {exe, "-Gpu=OpenGL"}, APP_RENDERER_OPENGL, {exe}},
      {"unknown value keeps the default", {exe, "-gpu=vulkan"}, APP_RENDERER_DIRECTX, {exe}},
      {"empty value", {exe, "-gpu="}, APP_RENDERER_DIRECTX, {exe}},
      {"between arguments", {exe, "a", "-gpu=opengl", "b"}, APP_RENDERER_OPENGL, {exe, "a", "b"}},
      {"last recognised wins", {exe, "-gpu=opengl", "-gpu=directx"}, APP_RENDERER_DIRECTX, {exe}},
      {"unknown after known", {exe, "-gpu=opengl", "-gpu=metal"}, APP_RENDERER_OPENGL, {exe}},
      {"prefix only is an argument", {exe, "-gpu", "-gp=opengl"}, APP_RENDERER_DIRECTX,
       {exe, "-gpu", "-gp=opengl"}},
      {"value with more after it", {exe, "-gpu=opengl2"}, APP_RENDERER_DIRECTX, {exe}},
      {"argument 0 is kept even when it looks like the option", {"-gpu=opengl", "x"},
       APP_RENDERER_OPENGL, {"x"}},
  };
  for (const RendererCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.line);
    ASSERT_EQ(1, p.ok) << p.error;
    EXPECT_EQ(c.renderer, p.renderer);
    EXPECT_EQ(c.kept, p.kept);
  }
}

TEST(AppArgumentsTest, BytesAreKeptExactly) {
  // UTF-8 of "Müsik/ñ.qbml", a Latin-1 byte, a control character, a space.
  const std::string utf8 = "/home/u/M\xC3\xBCsik/\xC3\xB1.qbml";
  const std::string latin1 = "caf\xE9";
  Parsed p = Parse({"/bin/orvex-editor", utf8, latin1, "tab\there", "with space", ""});
  ASSERT_EQ(1, p.ok);
  std::vector<std::string> expected = {"/bin/orvex-editor", utf8, latin1, "tab\there", "with space", ""};
  EXPECT_EQ(expected, p.kept);
}

TEST(AppArgumentsTest, LimitsRefuseTheWholeLineNeverCut) {
  // Exactly at the buffer: every byte with its terminator fills 16384.
  std::string path = "/p";
  std::string big(APP_ARGUMENT_BYTES - 3 - 1, 'x');  // "/p\0" + big + "\0" = 16384
  Parsed fits = Parse({path, big});
  ASSERT_EQ(1, fits.ok) << fits.error;
  EXPECT_EQ(big, fits.kept[1]);

  Parsed over = Parse({path, big + "y"});
  EXPECT_EQ(0, over.ok);
  EXPECT_NE(std::string::npos, over.error.find("too long")) << over.error;
  EXPECT_NE(std::string::npos, over.error.find("16384")) << over.error;

  // "-gpu=" arguments take buffer bytes too.
  Parsed overByOption = Parse({path, big, "-gpu=opengl"});
  EXPECT_EQ(0, overByOption.ok);

  std::vector<std::string> many = {"/p"};
  for (int32_t i = 1; i < APP_ARGUMENT_COUNT; ++i) many.push_back("a" + std::to_string(i));
  Parsed full = Parse(many);
  ASSERT_EQ(1, full.ok) << full.error;
  EXPECT_EQ(size_t(APP_ARGUMENT_COUNT), full.kept.size());
  EXPECT_EQ("a255", full.kept.back());

  // "-gpu=" arguments do not count against the table.
  many.push_back("-gpu=opengl");
  Parsed withOption = Parse(many);
  ASSERT_EQ(1, withOption.ok);
  EXPECT_EQ(APP_RENDERER_OPENGL, withOption.renderer);

  many.push_back("one-too-many");
  Parsed tooMany = Parse(many);
  EXPECT_EQ(0, tooMany.ok);
  EXPECT_NE(std::string::npos, tooMany.error.find("Too many")) << tooMany.error;
  EXPECT_NE(std::string::npos, tooMany.error.find("256")) << tooMany.error;
}

TEST(AppArgumentsTest, MissingLineIsRefused) {
  AppArguments arguments;
  EXPECT_EQ(0, App_ParseArguments(0, nullptr, &arguments));
  EXPECT_EQ(0, arguments.count);
  EXPECT_EQ(0, App_ParseArguments(1, nullptr, nullptr));
}

}  // namespace

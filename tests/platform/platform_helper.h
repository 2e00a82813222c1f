// Checks shared by the platform tests: the last-error text, whole files,
// repeated characters, a written XML document, and SDL's shutdown at the end
// of the program.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct XmlDocument;

// The calling thread's last-error text, "" when none is set.
std::string LastError();

// The whole of the file at path ("" when it cannot be read).
std::string ReadAll(const std::string& path);

// n copies of c.
std::string Repeat(char c, int n);

// The document as Xml_Write gives it (a failed write fails the test).
std::string Write(XmlDocument& document);

// SDL's desktop-bus connection is only released by SDL_Quit: the program's
// tests end with it, once whichever files use SDL.
class SdlEnvironment : public ::testing::Environment {
 public:
  void TearDown() override;
};
inline const ::testing::Environment* const g_sdl = ::testing::AddGlobalTestEnvironment(new SdlEnvironment);

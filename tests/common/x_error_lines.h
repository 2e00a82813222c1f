// The lines in which a program of the project tells an X protocol error
// that nothing caught ("X error: <text> (request <code>, resource <id>); the
// program goes on"). Every whole-program run reads its program's output
// with it: such a line is a request the program should not have made, and
// fails the run unless the run named it as expected.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace xerrorlines {

// The X error lines of a program's output that hold none of the expected
// parts, each with its line end; "" when there are none.
inline std::string Unexpected(const std::string& output, const std::vector<std::string>& expected = {}) {
  std::istringstream lines(output);
  std::string line, unexpected;
  while (std::getline(lines, line)) {
    if (line.rfind("X error:", 0) != 0) continue;
    const bool named = std::any_of(expected.begin(), expected.end(),
                                   [&](const std::string& part) { return line.find(part) != std::string::npos; });
    if (!named) unexpected += line + "\n";
  }
  return unexpected;
}

}  // namespace xerrorlines

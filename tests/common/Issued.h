#pragma once
// Every report says when it was issued, to the minute. Two runs of the same
// report in separate processes may fall either side of a minute: texts
// compared across runs leave that moment out.
#include <regex>
#include <string>

inline std::string WithoutIssueMoment(const std::string& text) {
  static const std::regex issued("Emitido em \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d");
  return std::regex_replace(text, issued, "Emitido em (momento da emissão)");
}

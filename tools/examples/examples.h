// The example files in examples/, made by the project's WPG builder: a drawing with every shape
// and text, a palette bitmap and a 1-bit bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wpgexamples {

struct Example {
  std::string name;  // file name in examples/
  std::string note;  // what it shows
  std::vector<uint8_t> bytes;
};

std::vector<Example> all();

// Run-length codes for rows of a bitmap: runs, literals, and repeat codes for rows equal to the
// one before.
std::vector<uint8_t> encodeRows(const std::vector<std::vector<uint8_t>>& rows);

}  // namespace wpgexamples

/*
 * Makes, reads back and generates byte-exact test data, with files opened in binary mode so that
 * no line ending is changed.
 */
#include "test_files.h"

#include <fstream>
#include <iterator>
#include <random>

namespace gxtest {

void WriteFile(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the data is written out before the
  // function returns.
  std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

}  // namespace gxtest

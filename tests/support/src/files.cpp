/*
 * Moves whole files between disk and memory as raw bytes, and makes byte data from a seed, a text
 * or hex digits. A file that cannot be opened reads as empty, not as an error.
 */
#include "support/files.h"

#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& file) {
  // Through rdbuf(): a read error (a /proc file of a process that has just
  // ended) then ends the text instead of throwing out of the iterator.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Binary mode keeps the '\r' of a CRLF ending, so it is dropped here: "a\r\nb" gives "a" and
    // "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  // The generator's sequence is fixed by the standard, so the same size and seed give the same
  // bytes on each run.
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Comparing k + 1 avoids a wrapped size on empty input and leaves out an odd last digit: "0aff1"
  // gives 10 and 255.
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back(std::uint8_t(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16)));
  return out;
}

}  // namespace testsupport

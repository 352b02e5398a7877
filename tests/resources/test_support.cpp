/*
 * Builds archive bytes, low byte first, without checking that the arguments agree, so that tests
 * can declare more records than they pass or point entries past the data.
 */
#include "test_support.h"

namespace {
void Put32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 0xFF);
}
}  // namespace

std::string RawArchive(std::uint32_t count, std::uint32_t dataBase, const std::vector<RawRecord>& records,
                       std::string_view data, std::uint32_t magic) {
  std::string out;
  Put32(out, magic);
  Put32(out, 0);
  Put32(out, count);
  Put32(out, dataBase);
  // Pads the four fields to the 48-byte header.
  out.append(32, '\0');
  for (const RawRecord& r : records) {
    Put32(out, r.hash);
    Put32(out, r.size);
    Put32(out, r.offset);
  }
  out.append(data);
  return out;
}

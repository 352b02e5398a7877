// Bytes as an archive file: open, then read every record's entry.
#include <cstdio>

#include "resources/gxp_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!file) return 0;
  gxp::Archive archive;
  if (!archive.Attach(file)) return 0;
  std::vector<std::uint8_t> bytes;
  for (const gxp::Record& record : archive.Records()) {
    const gxp::Record* found = archive.Find(record.hash);
    if (!found || (archive.Read(*found, bytes) && bytes.size() != found->size)) __builtin_trap();
    if (bytes.size() > size) __builtin_trap();  // never more than the file holds
  }
  return 0;
}

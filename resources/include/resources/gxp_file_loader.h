// The client's archive loader: one .gxp archive, entries handed out by name
// and cached, so each entry is read from the file at most once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "resources/gxp_format.h"

class CGXPFileLoader {
 public:
  CGXPFileLoader();
  virtual ~CGXPFileLoader();
  CGXPFileLoader(const CGXPFileLoader&) = delete;
  CGXPFileLoader& operator=(const CGXPFileLoader&) = delete;

  // `path` is Windows-style wide text (program folder + "login.gxp").
  // False when the file cannot be read, the header is short or the magic is
  // wrong; a loader that is already open stays as it is and answers false.
  bool Open(std::u16string_view path);
  // The entry of `name` (narrow text such as "Login.luac"). The bytes are not
  // zero-terminated and stay the loader's until it is destroyed. False when
  // `buffer` is null, nothing is open, no record has the name's hash, or the
  // entry's bytes lie outside the file or cannot be read.
  bool ReadEntry(std::string_view name, const std::uint8_t** buffer, std::uint32_t* size = nullptr);

  bool IsOpen() const { return archive_.IsOpen(); }
  const std::u16string& Path() const { return path_; }

 private:
  struct Cached {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
  };

  std::u16string path_;
  gxp::Archive archive_;
  std::unordered_map<std::uint32_t, Cached> cache_;
};

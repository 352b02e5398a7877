// MD5 digest of a narrow text, as 32 lower-case hex digits.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CGXMD5 {
 public:
  explicit CGXMD5(std::string_view narrow);
  // Incremental form for streams (files).
  CGXMD5();
  void Update(const void* data, std::size_t size);
  const std::u16string& HexDigestW();
  std::string HexDigestA();

 private:
  void Finish();
  struct State;
  std::uint8_t digest_[16]{};
  bool finished_ = false;
  void* ctx_ = nullptr;  // EVP_MD_CTX
 public:
  ~CGXMD5();
  CGXMD5(const CGXMD5&) = delete;
  CGXMD5& operator=(const CGXMD5&) = delete;

 private:
  std::u16string hex_;
};

// MD5 (RFC 1321) on OpenSSL's EVP interface. The text constructor digests
// the bytes of a narrow text (without a terminating zero); the default one
// with Update() digests a stream. The digest is finished by the first call
// that reads it; later Update() calls are ignored.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

class CGXMD5 {
 public:
  CGXMD5();
  explicit CGXMD5(std::string_view narrow);
  ~CGXMD5();
  CGXMD5(const CGXMD5&) = delete;
  CGXMD5& operator=(const CGXMD5&) = delete;

  void Update(const void* data, std::size_t size);
  // 32 lower-case hexadecimal digits, two per byte in digest order.
  const std::u16string& HexDigestW();
  std::string HexDigestA();
  const std::array<std::uint8_t, 16>& Digest();

 private:
  void Finish();
  evp_md_ctx_st* ctx_ = nullptr;
  bool finished_ = false;
  std::array<std::uint8_t, 16> digest_{};
  std::u16string hex_;
};

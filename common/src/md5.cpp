#include "common/md5.h"

#include <openssl/evp.h>

CGXMD5::CGXMD5() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ && EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx_);
    ctx_ = nullptr;
  }
}

CGXMD5::CGXMD5(std::string_view narrow) : CGXMD5() { Update(narrow.data(), narrow.size()); }

CGXMD5::~CGXMD5() { EVP_MD_CTX_free(ctx_); }

void CGXMD5::Update(const void* data, std::size_t size) {
  if (ctx_ && !finished_ && size > 0) EVP_DigestUpdate(ctx_, data, size);
}

void CGXMD5::Finish() {
  if (finished_) return;
  finished_ = true;
  unsigned int length = 0;
  // Without a working MD5 (a FIPS-only library) the digest stays all zero
  // and the text empty, so nothing passes for a real digest.
  if (!ctx_ || EVP_DigestFinal_ex(ctx_, digest_.data(), &length) != 1 || length != digest_.size()) {
    digest_.fill(0);
    return;
  }
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  for (std::uint8_t b : digest_) {
    hex_ += kHex[b >> 4];
    hex_ += kHex[b & 0xF];
  }
}

const std::u16string& CGXMD5::HexDigestW() {
  Finish();
  return hex_;
}

std::string CGXMD5::HexDigestA() {
  Finish();
  return std::string(hex_.begin(), hex_.end());
}

const std::array<std::uint8_t, 16>& CGXMD5::Digest() {
  Finish();
  return digest_;
}

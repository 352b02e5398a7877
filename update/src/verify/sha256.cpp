/*
 * Computes SHA-256 through OpenSSL's EVP interface, for a text, a stream of pieces or a file, and
 * turns digests into hex and back. The three ways share NewSha256 and the local Finish but report
 * failure differently: Sha256 returns an all-zero digest, the stream returns nothing, and
 * Sha256File returns nothing and gives a reason.
 */
#include "update/sha256.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace update {
namespace {

struct FreeContext {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;

// Fetched once: looking the method up for every digest costs more than
// hashing a short name (staging names are digests, one for every file).
const EVP_MD* Sha256Method() {
  // The language runs this initialiser once, even with several threads. The method is kept until
  // the process ends; if the fetch fails, the built-in one serves.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return fetched ? fetched : EVP_sha256();
}

Context NewSha256() {
  Context ctx(EVP_MD_CTX_new());
  // A null context stands for either failure, so callers have one thing to test.
  if (ctx && EVP_DigestInit_ex(ctx.get(), Sha256Method(), nullptr) != 1) ctx.reset();
  return ctx;
}

bool Finish(EVP_MD_CTX* ctx, Sha256Digest& digest) {
  unsigned int length = 0;
  return EVP_DigestFinal_ex(ctx, digest.data(), &length) == 1 && length == digest.size();
}

int HexValue(char c, bool lowerOnly) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (!lowerOnly && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Sha256Digest Sha256(std::string_view data) {
  Sha256Digest digest{};
  Context ctx = NewSha256();
  // Without a working SHA-256 the digest stays all zero, which matches no
  // listed file of any real manifest.
  if (!ctx || EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 || !Finish(ctx.get(), digest)) {
    digest.fill(0);
  }
  return digest;
}

struct Sha256Stream::State {
  Context ctx = NewSha256();
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()), ok_(state_->ctx != nullptr) {}

// Defined here because the unique_ptr can delete State only where State is complete.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(std::string_view bytes) {
  // A failure sticks: later pieces are ignored and Finish returns nothing.
  if (ok_ && !bytes.empty()) ok_ = EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) == 1;
}

std::optional<Sha256Digest> Sha256Stream::Finish() {
  Sha256Digest digest{};
  // The qualifier is needed, as the member of the same name hides the free function.
  if (!ok_ || !update::Finish(state_->ctx.get(), digest)) return std::nullopt;
  // The context is used up, so a second Finish returns nothing and a later Add does nothing.
  ok_ = false;
  return digest;
}

std::optional<Sha256Digest> Sha256File(const std::filesystem::path& file, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Sha256Digest> {
    if (error) *error = why + ": " + file.string();
    return std::nullopt;
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot open");
  Context ctx = NewSha256();
  if (!ctx) return fail("no SHA-256 in the crypto library");
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    // The last read usually comes up short and fails the stream, yet its bytes still count, so
    // they are hashed before the loop looks at the stream again.
    if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
      return fail("SHA-256 failed");
    }
  }
  if (in.bad() || !in.eof()) return fail("cannot read");
  Sha256Digest digest{};
  if (!Finish(ctx.get(), digest)) return fail("SHA-256 failed");
  return digest;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// Needs exactly two digits for each byte: "1f" becomes 1 << 4 | 15 = 31. On a bad digit, the bytes
// before it have already been written to out.
bool FromHex(std::string_view text, std::span<std::uint8_t> out, bool lowerOnly) {
  if (text.size() != out.size() * 2) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = HexValue(text[2 * i], lowerOnly);
    const int low = HexValue(text[2 * i + 1], lowerOnly);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace update

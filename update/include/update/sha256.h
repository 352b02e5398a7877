// SHA-256 on OpenSSL's EVP interface, of a buffer or of a file read in
// pieces, and the lower-case hexadecimal form that sha256sum prints.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace update {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);
// The digest of a file's bytes; nullopt (with the reason in `error`) when
// the file cannot be opened or read to its end.
std::optional<Sha256Digest> Sha256File(const std::filesystem::path& file, std::string* error = nullptr);

// A digest of bytes that come in pieces (a file hashed as it is written).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void Add(std::string_view bytes);
  // The digest of every piece added; nullopt when the crypto library failed.
  std::optional<Sha256Digest> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool ok_;
};

// Two lower-case hexadecimal digits per byte, in order.
std::string ToHex(std::span<const std::uint8_t> bytes);
// Reads exactly `out.size()` bytes written as hexadecimal digits (both cases
// unless `lowerOnly`); false for any other length or character.
bool FromHex(std::string_view text, std::span<std::uint8_t> out, bool lowerOnly = false);

}  // namespace update

// Ed25519 signatures on OpenSSL's EVP interface with raw keys: the 32-byte
// public key an operator writes into update.ini, the 64-byte signature that
// `openssl pkeyutl -sign -rawin` writes, and private keys kept in PKCS#8
// PEM files, the form `openssl genpkey -algorithm ed25519` writes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace update {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
constexpr std::size_t kEd25519SignatureSize = 64;

// 64 hexadecimal digits (either case) to a key; nullopt for anything else.
std::optional<Ed25519PublicKey> ParsePublicKeyHex(std::string_view text);

// True only for a 64-byte signature of `message` made with the key's
// private half; a signature of another length is refused as such.
bool VerifyEd25519(const Ed25519PublicKey& key, std::string_view message, std::string_view signature,
                   std::string* error = nullptr);

class Ed25519SigningKey {
 public:
  static std::optional<Ed25519SigningKey> Generate(std::string* error = nullptr);
  // A PEM private key (PKCS#8 or the library's other PEM forms); it must
  // be an Ed25519 key.
  static std::optional<Ed25519SigningKey> FromPem(std::string_view pem, std::string* error = nullptr);

  // The key as unencrypted PKCS#8 PEM; empty on a library failure.
  std::string ToPem() const;
  Ed25519PublicKey PublicKey() const;
  // The 64-byte signature of `message`; empty on a library failure.
  std::string Sign(std::string_view message) const;

 private:
  struct Free {
    void operator()(evp_pkey_st* key) const;
  };
  explicit Ed25519SigningKey(evp_pkey_st* key) : key_(key) {}
  std::unique_ptr<evp_pkey_st, Free> key_;
};

}  // namespace update

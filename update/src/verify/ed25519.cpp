/*
 * Verifies and makes Ed25519 signatures with OpenSSL's EVP functions. VerifyEd25519 needs only the
 * raw public key, while Ed25519SigningKey owns a private key, generated or read from PEM, and
 * derives the PEM text, the public key and signatures from it. The OpenSSL objects are held in
 * unique_ptr with their own deleters, so early returns free them. Failures come back as false,
 * nullopt or an empty string, with a reason where the caller passes an error string.
 */
#include "update/ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "update/sha256.h"

namespace update {
namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeKeyContext {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;

// The newest error of the crypto library as text, and its queue emptied so
// that a later call does not report an old error.
std::string CryptoError(const std::string& what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  // An empty queue means OpenSSL gave no reason, so the caller's text stands alone.
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return what + " (" + text + ")";
}

// Returns false so that a caller can report and leave in one statement; a null error just drops
// the text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::optional<Ed25519PublicKey> ParsePublicKeyHex(std::string_view text) {
  Ed25519PublicKey key{};
  if (!FromHex(text, key)) return std::nullopt;
  return key;
}

bool VerifyEd25519(const Ed25519PublicKey& key, std::string_view message, std::string_view signature,
                   std::string* error) {
  // Checked first, so a cut or padded signature file gets its own message instead of a plain
  // mismatch.
  if (signature.size() != kEd25519SignatureSize) {
    return Fail(error, "signature is " + std::to_string(signature.size()) + " bytes, not " +
                           std::to_string(kEd25519SignatureSize));
  }
  const Key publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  if (!publicKey) return Fail(error, CryptoError("not an Ed25519 public key"));
  const Context ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing and OpenSSL refuses one here. It also
  // works in one shot only, so the whole message must be in memory.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
    return Fail(error, CryptoError("cannot set up Ed25519 verification"));
  }
  const int result =
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
  ERR_clear_error();
  // OpenSSL returns 0 for a mismatch and may return a negative value for other errors. Only 1 is
  // success; a plain truth test would accept the negative ones.
  if (result != 1) return Fail(error, "signature does not match");
  return true;
}

void Ed25519SigningKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

std::optional<Ed25519SigningKey> Ed25519SigningKey::Generate(std::string* error) {
  std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
    Fail(error, CryptoError("cannot make an Ed25519 key"));
    return std::nullopt;
  }
  // EVP_PKEY_keygen allocated the key; the returned object takes it over and frees it.
  return Ed25519SigningKey(key);
}

std::optional<Ed25519SigningKey> Ed25519SigningKey::FromPem(std::string_view pem, std::string* error) {
  // The BIO reads straight from pem without copying, so it must not outlive that text.
  const std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // No pass phrase callback: an encrypted key is refused rather than asked for.
  Key key(bio ? PEM_read_bio_PrivateKey(
                    bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
              : nullptr);
  if (!key) {
    Fail(error, CryptoError("no unencrypted PEM private key"));
    return std::nullopt;
  }
  // PEM can hold other kinds of key, such as RSA, which load without error and have to be refused
  // here.
  if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    Fail(error, "the PEM key is not an Ed25519 key");
    return std::nullopt;
  }
  return Ed25519SigningKey(key.release());
}

std::string Ed25519SigningKey::ToPem() const {
  const std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the private key is written unencrypted, the form FromPem reads back.
  // Whoever holds the text can sign.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    ERR_clear_error();
    return {};
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own buffer, so the text is copied before the BIO is freed on
  // return.
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

Ed25519PublicKey Ed25519SigningKey::PublicKey() const {
  Ed25519PublicKey key{};
  std::size_t length = key.size();
  if (EVP_PKEY_get_raw_public_key(key_.get(), key.data(), &length) != 1 || length != key.size()) key.fill(0);
  return key;
}

std::string Ed25519SigningKey::Sign(std::string_view message) const {
  std::string signature(kEd25519SignatureSize, '\0');
  // Goes in as the room available and comes back as the bytes written, which must again be the
  // full signature size.
  std::size_t length = signature.size();
  const Context ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != kEd25519SignatureSize) {
    ERR_clear_error();
    // Empty means failure; a real signature has a fixed size and is never empty.
    return {};
  }
  return signature;
}

}  // namespace update

/*
 * Creates the Ed25519 key that signs a release, keeps it as a PEM file and reads it back, and
 * formats its public half as a settings line. Failure is an empty optional, with the reason in
 * *error when the caller passed one.
 */
#include "release/key_file.h"

#include <fstream>
#include <iterator>

#include "platform/secret_file.h"
#include "update/sha256.h"

namespace gxrelease {

std::optional<update::Ed25519SigningKey> CreateKeyFile(const std::filesystem::path& file, std::string* error) {
  std::optional<update::Ed25519SigningKey> key = update::Ed25519SigningKey::Generate(error);
  if (!key) return std::nullopt;
  const std::string pem = key->ToPem();
  if (pem.empty()) {
    if (error) *error = "cannot write the key as PEM";
    return std::nullopt;
  }
  // The key is handed out only once its file is written, so no caller can sign with a key that was
  // not kept.
  if (!platform::WriteNewSecretFile(file, pem, error)) return std::nullopt;
  return key;
}

std::optional<update::Ed25519SigningKey> LoadKeyFile(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open key file " + file.string();
    return std::nullopt;
  }
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // FromPem's reason goes into a local first, so that the file name can be put before it.
  std::string why;
  std::optional<update::Ed25519SigningKey> key = update::Ed25519SigningKey::FromPem(pem, &why);
  if (!key && error) *error = file.string() + ": " + why;
  return key;
}

std::string PublicKeyLine(const update::Ed25519PublicKey& key) { return "PublicKey=" + update::ToHex(key); }

}  // namespace gxrelease

// The release signing key on disk: a PKCS#8 PEM file that the openssl
// command reads as well (`openssl pkeyutl -sign -rawin -inkey KEYFILE`).
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "update/ed25519.h"

namespace gxrelease {

// Makes a new key in a new file (never over an existing one), owner-only.
std::optional<update::Ed25519SigningKey> CreateKeyFile(const std::filesystem::path& file, std::string* error);
std::optional<update::Ed25519SigningKey> LoadKeyFile(const std::filesystem::path& file, std::string* error);

// The update.ini line for the key's public half: "PublicKey=" + 64 hex digits.
std::string PublicKeyLine(const update::Ed25519PublicKey& key);

}  // namespace gxrelease

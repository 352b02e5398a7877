// Verified updates: with update.ini [Update] PublicKey set, a platform pass
// first fetches SHA256SUMS and SHA256SUMS.sig (and RELEASE when they list
// it: no older release than the last accepted one, and none that has
// expired), and every file it downloads is installed only when the signed
// manifest lists it with its SHA-256.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/ed25519.h"
#include "update/manifest.h"

namespace update {

inline constexpr std::string_view kManifestName = "SHA256SUMS";
inline constexpr std::string_view kSignatureName = "SHA256SUMS.sig";

class CReleaseCheck {
 public:
  enum class Mode {
    Off,      // no PublicKey: nothing is checked
    On,       // a key: files are installed only as the manifest lists them
    Refused,  // a PublicKey that is not a key: nothing is installed at all
  };

  // The value of update.ini [Update] PublicKey (already trimmed).
  explicit CReleaseCheck(std::string_view publicKeyText);
  // Reads it from the install folder's update.ini.
  static CReleaseCheck FromUpdateIni();

  Mode GetMode() const { return mode_; }
  // Why the pass is refused (Mode::Refused) or why the manifest was.
  const std::string& Refusal() const { return refusal_; }

  // The manifest and its signature as fetched: true when the signature
  // holds for the key and the manifest is well-formed; otherwise false with
  // Refusal() saying why, and every later CheckFile fails.
  bool AcceptManifest(const std::filesystem::path& manifestFile, const std::filesystem::path& signatureFile);

  // Whether a downloaded file may be installed: true in Mode::Off; in
  // Mode::On when the accepted manifest lists `remotePath` (UTF-8) with the file's
  // digest. A refusal writes a line naming the file.
  // update.ini is checked further: a verified release cannot switch
  // verification off, so its [Update] PublicKey must be a key (the same or
  // a new one the current key vouches for by its signature).
  // `known` as for SignedManifest::CheckFile.
  bool CheckFile(std::string_view remotePath, const std::filesystem::path& file,
                 const Sha256Digest* known = nullptr) const;

  // Whether the accepted manifest lists `remotePath`.
  bool Lists(std::string_view remotePath) const;

  // The release's RELEASE (`releaseFile`, nullopt when SHA256SUMS lists
  // none) against the one accepted last (`acceptedFile`, the kept copy) at
  // `now` (seconds since 1970): true when the release may be installed;
  // otherwise false with Refusal() saying why and every later CheckFile
  // failing. A kept copy that cannot be read counts as none, with a line.
  bool AcceptRelease(const std::optional<std::filesystem::path>& releaseFile, const std::filesystem::path& acceptedFile,
                     std::int64_t now);
  // The short status line of the last refusal of AcceptRelease.
  const std::string& RefusalStatus() const { return refusalStatus_; }

 private:
  bool Fail(std::string why);

  Mode mode_ = Mode::Off;
  std::optional<Ed25519PublicKey> key_;
  std::optional<SignedManifest> manifest_;
  std::string refusal_;
  std::string refusalStatus_;
};

class CUpdatePass;

// Reads update.ini [Update] PublicKey and sets the pass up accordingly:
// without a key nothing changes; with one, a platform pass first fetches
// SHA256SUMS and SHA256SUMS.sig (and, once the signature holds, keeps them
// in the install folder for the game passes that follow) and installs
// only what they list; a key that is not one refuses every pass.
void UseReleaseCheck(CUpdatePass& pass);

}  // namespace update

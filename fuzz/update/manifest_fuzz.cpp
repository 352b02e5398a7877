// SHA256SUMS texts of any bytes: the reader either refuses one with a
// reason or gives entries with well-formed paths, listed once each, that
// are written back as a text reading to the same entries; a signature of
// any bytes and length is checked without harm.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/ed25519.h"
#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<update::Manifest> manifest = update::Manifest::Parse(text, &error);
  if (!manifest) {
    if (error.empty()) std::abort();
  } else {
    const auto& entries = manifest->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!update::IsManifestPath(entries[i].path)) std::abort();
      if (i > 0 && !(entries[i - 1].path < entries[i].path)) std::abort();  // sorted, once each
      if (manifest->Find(entries[i].path) != &entries[i]) std::abort();
    }
    const std::string written = manifest->Format();
    if (written.size() != text.size()) std::abort();  // the same lines, maybe reordered
    const std::optional<update::Manifest> again = update::Manifest::Parse(written, &error);
    if (!again || again->Format() != written) std::abort();
  }
  // The input's tail as a signature, the head as a key.
  update::Ed25519PublicKey key{};
  for (std::size_t i = 0; i < key.size() && i < size; ++i) key[i] = data[i];
  const std::string_view signature = text.substr(size / 2);
  if (update::VerifyEd25519(key, text.substr(0, size / 2), signature) && signature.size() != 64) std::abort();
  return 0;
}

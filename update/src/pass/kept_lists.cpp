/*
 * Keeps the etag and last-modified values a list was sent with in a small file beside it, together
 * with the SHA-256 of that copy. Reading them back hashes the list again, so values are returned
 * only while the list on disk is still the copy they were recorded for. A caller replacing a list
 * forgets the old values before the new file goes in place and keeps the new ones afterwards;
 * stopping in between leaves no values.
 */
#include "update/kept_lists.h"

#include <fstream>

#include "platform/paths.h"
#include "update/install_dir.h"

namespace update {
namespace {

// A validators file is three short lines; anything longer is not one.
constexpr std::size_t kMaxValidatorsBytes = 4096;
constexpr std::size_t kMaxValidator = 1024;

// A line feed inside a value would break the three-line format, so control characters other than
// tab are refused. The cast matters where char is signed: bytes from 0x80 up would otherwise be
// negative and count as control characters.
bool FitsHeader(std::string_view text) {
  if (text.size() > kMaxValidator) return false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::filesystem::path ValidatorsPath(std::string_view relativeList) {
  const std::size_t slash = relativeList.find_last_of('\\');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : relativeList.substr(0, slash + 1);
  return InstallFile(std::string(folder) + KeptValidatorsName(relativeList));
}

// The next line of `text` without its line feed; false when none is left.
bool TakeLine(std::string_view& text, std::string_view& line) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return true;
}

}  // namespace

std::string KeptValidatorsName(std::string_view relativeList) { return "." + FileNameOf(relativeList) + ".validators"; }

std::string FormatValidators(const ListValidators& validators, const Sha256Digest& copy) {
  return "etag " + validators.etag + "\nlast-modified " + validators.lastModified + "\nsha256 " + ToHex(copy) + "\n";
}

// On failure validators is left as it was, but copy may already have been overwritten.
bool ParseValidators(std::string_view text, ListValidators& validators, Sha256Digest& copy) {
  std::string_view etag, lastModified, digest;
  // Exactly three lines, each ended by a line feed: a file cut short before its last line feed is
  // refused, as is one with text after it.
  if (!TakeLine(text, etag) || !TakeLine(text, lastModified) || !TakeLine(text, digest) || !text.empty()) return false;
  auto value = [](std::string_view line, std::string_view name, std::string_view& out) {
    if (line.substr(0, name.size()) != name) return false;
    out = line.substr(name.size());
    return FitsHeader(out);
  };
  if (!value(etag, "etag ", etag) || !value(lastModified, "last-modified ", lastModified) ||
      !value(digest, "sha256 ", digest) || !FromHex(digest, copy, true)) {
    return false;
  }
  // With both values empty there is nothing to ask the server with, so the record counts as
  // absent.
  if (etag.empty() && lastModified.empty()) return false;
  validators = {std::string(etag), std::string(lastModified)};
  return true;
}

std::optional<ListValidators> KeptValidators(std::string_view relativeList) {
  std::ifstream in(ValidatorsPath(relativeList), std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit, so that a file that is too long shows itself by filling 4097
  // bytes.
  std::string text(kMaxValidatorsBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  ListValidators validators;
  Sha256Digest recorded{};
  if (text.size() > kMaxValidatorsBytes || !ParseValidators(text, validators, recorded)) return std::nullopt;
  const std::optional<Sha256Digest> now = Sha256File(InstallFile(relativeList));
  if (!now || *now != recorded) return std::nullopt;
  return validators;
}

void ForgetValidators(std::string_view relativeList) { platform::DeleteFileAt(ValidatorsPath(relativeList)); }

void KeepValidators(std::string_view relativeList, const ListValidators& validators, const Sha256Digest& copy) {
  const std::filesystem::path path = ValidatorsPath(relativeList);
  // Whatever stands under the name (a planted link too) goes first, so the
  // write never lands elsewhere.
  platform::DeleteFileAt(path);
  // Checked after the removal, so values that cannot be stored leave the list with none instead of
  // the previous ones.
  if ((validators.etag.empty() && validators.lastModified.empty()) || !FitsHeader(validators.etag) ||
      !FitsHeader(validators.lastModified)) {
    return;
  }
  platform::ReplaceFileContents(path, FormatValidators(validators, copy));
}

}  // namespace update

// Conditional fetches of the lists a pass reads (ver.lua, verser.ini, the
// manifest and its signature, and any list added later): beside the copy a
// pass accepted, a small file keeps the validators the server sent it with
// and the SHA-256 of that very copy. The next pass asks with them; a 304
// then means the kept copy is current. The digest ties the validators to
// the copy, so a copy that was changed, cut or replaced since (by hand, by
// a stop half-way) is never taken for the server's: it is fetched whole.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "update/sha256.h"

namespace update {

struct ListValidators {
  std::string etag;          // the ETag the copy came with; empty none
  std::string lastModified;  // its Last-Modified; empty none
};

// The name of the file that keeps the validators of `relativeList`
// (install-folder relative, Windows-style): ".NAME.validators" beside it.
std::string KeptValidatorsName(std::string_view relativeList);

// The validators of the kept copy of `relativeList`, when they are kept,
// read back whole, name at least one validator and belong to the copy as
// it is now; nothing otherwise.
std::optional<ListValidators> KeptValidators(std::string_view relativeList);

// Forgets them (before the copy is replaced, so that no validator ever
// stands beside a copy it was not sent with).
void ForgetValidators(std::string_view relativeList);

// Keeps `validators` for the copy now in place, whose digest is `copy`
// (taken from the file before it was put in place). Nothing is kept when
// neither validator is set or one cannot be carried in a header.
void KeepValidators(std::string_view relativeList, const ListValidators& validators, const Sha256Digest& copy);

// The text of the validators file, and its strict reading back.
std::string FormatValidators(const ListValidators& validators, const Sha256Digest& copy);
bool ParseValidators(std::string_view text, ListValidators& validators, Sha256Digest& copy);

}  // namespace update

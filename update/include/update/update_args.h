// The updater's command line: only the first argument counts.
#pragma once
#include <optional>
#include <string>

namespace update {

struct UpdateArgs {
  std::string mode;      // "-a" for a platform pass, the game part in a game pass
  std::string gameName;  // empty in a platform pass
};

// "-a" exactly: platform pass. "-g" + X: game pass; X splits at its first "_"
// when that stands after the first character (game name before, part after),
// otherwise X is the part. Anything else (or nothing): no value.
std::optional<UpdateArgs> ParseUpdateArgs(const std::optional<std::string>& firstArgument);

}  // namespace update

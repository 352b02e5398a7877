/*
 * Turns the first command-line argument into the values of an update pass; anything but "-a" or a
 * "-g" prefix yields nothing.
 */
#include "update/update_args.h"

namespace update {

std::optional<UpdateArgs> ParseUpdateArgs(const std::optional<std::string>& firstArgument) {
  if (!firstArgument) return std::nullopt;
  const std::string& arg = *firstArgument;
  if (arg == "-a") return UpdateArgs{"-a", ""};
  if (arg.compare(0, 2, "-g") != 0) return std::nullopt;
  const std::string rest = arg.substr(2);
  // "-g12_abc" gives "abc" and "12"; with no underscore, or a leading one, the rest stays whole.
  const std::size_t underscore = rest.find('_');
  if (underscore != std::string::npos && underscore > 0) {
    return UpdateArgs{rest.substr(underscore + 1), rest.substr(0, underscore)};
  }
  return UpdateArgs{rest, ""};
}

}  // namespace update

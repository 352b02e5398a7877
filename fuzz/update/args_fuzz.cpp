// First arguments of any bytes: only "-a" and "-g..." start a pass, and a
// game pass's name and part put together give back the argument.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "update/update_args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string arg(reinterpret_cast<const char*>(data), size);
  const std::optional<update::UpdateArgs> args = update::ParseUpdateArgs(arg);
  if (!args) {
    if (arg == "-a" || arg.rfind("-g", 0) == 0) std::abort();
    return 0;
  }
  if (arg == "-a") {
    if (args->mode != "-a" || !args->gameName.empty()) std::abort();
    return 0;
  }
  if (arg.rfind("-g", 0) != 0) std::abort();
  const std::string back = args->gameName.empty() ? "-g" + args->mode : "-g" + args->gameName + "_" + args->mode;
  if (back != arg) std::abort();
  if (args->gameName.find('_') != std::string::npos) std::abort();
  return 0;
}

// gxrelease: signing keys and update server folders.
//   gxrelease keygen KEYFILE     a new Ed25519 key; prints the update.ini line
//   gxrelease pubkey KEYFILE     prints the update.ini line of an existing key
//   gxrelease publish INSTALL_FOLDER SERVER_FOLDER [--key KEYFILE [--new-key KEY]] [--version V]
//                     [--exclude PATH]... [--previous DIR]... [--serial N] [--expires-days D]
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "release/key_file.h"
#include "release/publish.h"

namespace {

int Usage(std::ostream& out, int code) {
  out << "usage: gxrelease keygen KEYFILE\n"
         "       gxrelease pubkey KEYFILE\n"
         "       gxrelease publish INSTALL_FOLDER SERVER_FOLDER [--key KEYFILE [--new-key KEY]] [--version V]\n"
         "                         [--exclude PATH]... [--previous DIR]... [--serial N] [--expires-days D]\n"
         "keygen writes a new Ed25519 private key (PEM, owner-only) and prints the line\n"
         "  PublicKey=<64 hex digits>\n"
         "for the [Update] section of update.ini.\n"
         "publish lays out the update server folder: every group's archive, ver.lua, verser.ini\n"
         "and the installation's other files; with --key also SHA256SUMS and SHA256SUMS.sig.\n"
         "New and changed files get version V (default: the installation's game.ini version);\n"
         "files already served with the same bytes keep their version.\n"
         "RELEASE gets serial N (default: one more than the highest of the --previous releases and\n"
         "of SERVER_FOLDER's, else 1) and an expiry D days from now (default 30; 0: none).\n"
         "--previous DIR (an earlier published release; repeatable) adds a patch from DIR's copy\n"
         "of every changed file that is smaller than half the file, listed in PATCHES.\n"
         "With --key, update.ini [Update] PublicKey must be the key's own, or the --new-key (a key\n"
         "file or its 64 hex digits) the release rotates the clients to.\n"
      << common::kExitStatusHelp;
  return code;
}

int Fail(const std::string& why) {
  std::cerr << "gxrelease: " << why << "\n";
  return common::kExitFailed;
}

int BadUsage(const std::string& why) {
  std::cerr << "gxrelease: " << why << "\n";
  return Usage(std::cerr, common::kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h")
    return Usage(args.empty() ? std::cerr : std::cout, args.empty() ? common::kExitUsage : common::kExitDone);
  const std::string& command = args[0];
  std::string error;

  if (command == "keygen" || command == "pubkey") {
    if (args.size() != 2) return Usage(std::cerr, common::kExitUsage);
    const auto key =
        command == "keygen" ? gxrelease::CreateKeyFile(args[1], &error) : gxrelease::LoadKeyFile(args[1], &error);
    if (!key) return Fail(error);
    std::cout << gxrelease::PublicKeyLine(key->PublicKey()) << std::endl;
    return common::kExitDone;
  }

  if (command != "publish") return Usage(std::cerr, common::kExitUsage);
  gxrelease::PublishOptions options;
  std::vector<std::string> folders;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    const bool takesValue = a == "--key" || a == "--version" || a == "--exclude" || a == "--previous" ||
                            a == "--serial" || a == "--expires-days" || a == "--new-key";
    if (takesValue && !hasValue) return BadUsage(a + " needs a value");
    if (a == "--key") {
      options.keyFile = args[++i];
    } else if (a == "--version") {
      options.version = args[++i];
      if (options.version.empty()) return BadUsage("--version needs a value");
    } else if (a == "--exclude") {
      options.excludes.push_back(args[++i]);
    } else if (a == "--previous") {
      options.previous.emplace_back(args[++i]);
    } else if (a == "--new-key") {
      options.newKey = args[++i];
    } else if (a == "--serial" || a == "--expires-days") {
      const std::string& value = args[++i];
      std::uint64_t number = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
        return BadUsage(a + " needs a decimal number");
      }
      if (a == "--serial") {
        options.serial = number;
      } else {
        if (number > 36500) return BadUsage("--expires-days must be from 0 to 36500");
        options.expiresDays = static_cast<int>(number);
      }
    } else if (a.rfind("--", 0) == 0) {
      return BadUsage("unknown option " + a);
    } else {
      folders.push_back(a);
    }
  }
  if (folders.size() != 2) return Usage(std::cerr, common::kExitUsage);
  options.installFolder = folders[0];
  options.serverFolder = folders[1];
  if (!gxrelease::Publish(options, std::cout, &error)) return Fail(error);
  return common::kExitDone;
}

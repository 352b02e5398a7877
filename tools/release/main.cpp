// gxrelease: signing keys and update server folders.
//   gxrelease keygen KEYFILE     a new Ed25519 key; prints the update.ini line
//   gxrelease pubkey KEYFILE     prints the update.ini line of an existing key
//   gxrelease publish INSTALL_FOLDER SERVER_FOLDER [--key KEYFILE] [--version V] [--exclude PATH]...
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
         "       gxrelease publish INSTALL_FOLDER SERVER_FOLDER [--key KEYFILE] [--version V] [--exclude PATH]...\n"
         "keygen writes a new Ed25519 private key (PEM, owner-only) and prints the line\n"
         "  PublicKey=<64 hex digits>\n"
         "for the [Update] section of update.ini.\n"
         "publish lays out the update server folder: every group's archive, ver.lua, verser.ini\n"
         "and the installation's other files; with --key also SHA256SUMS and SHA256SUMS.sig.\n"
         "New and changed files get version V (default: the installation's game.ini version);\n"
         "files already served with the same bytes keep their version.\n"
      << gxtools::kExitStatusHelp;
  return code;
}

int Fail(const std::string& why) {
  std::cerr << "gxrelease: " << why << "\n";
  return gxtools::kExitFailed;
}

int BadUsage(const std::string& why) {
  std::cerr << "gxrelease: " << why << "\n";
  return Usage(std::cerr, gxtools::kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h")
    return Usage(args.empty() ? std::cerr : std::cout, args.empty() ? gxtools::kExitUsage : gxtools::kExitDone);
  const std::string& command = args[0];
  std::string error;

  if (command == "keygen" || command == "pubkey") {
    if (args.size() != 2) return Usage(std::cerr, gxtools::kExitUsage);
    const auto key =
        command == "keygen" ? gxrelease::CreateKeyFile(args[1], &error) : gxrelease::LoadKeyFile(args[1], &error);
    if (!key) return Fail(error);
    std::cout << gxrelease::PublicKeyLine(key->PublicKey()) << std::endl;
    return gxtools::kExitDone;
  }

  if (command != "publish") return Usage(std::cerr, gxtools::kExitUsage);
  gxrelease::PublishOptions options;
  std::vector<std::string> folders;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if ((a == "--key" || a == "--version" || a == "--exclude") && !hasValue) return BadUsage(a + " needs a value");
    if (a == "--key") {
      options.keyFile = args[++i];
    } else if (a == "--version") {
      options.version = args[++i];
      if (options.version.empty()) return BadUsage("--version needs a value");
    } else if (a == "--exclude") {
      options.excludes.push_back(args[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return BadUsage("unknown option " + a);
    } else {
      folders.push_back(a);
    }
  }
  if (folders.size() != 2) return Usage(std::cerr, gxtools::kExitUsage);
  options.installFolder = folders[0];
  options.serverFolder = folders[1];
  if (!gxrelease::Publish(options, std::cout, &error)) return Fail(error);
  return gxtools::kExitDone;
}

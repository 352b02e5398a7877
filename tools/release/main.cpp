// gxrelease: signing keys and update server folders.
//   gxrelease keygen KEYFILE     a new Ed25519 key; prints the update.ini line
//   gxrelease pubkey KEYFILE     prints the update.ini line of an existing key
//   gxrelease publish INSTALL_FOLDER SERVER_FOLDER [--key KEYFILE] [--version V] [--exclude PATH]...
#include <iostream>
#include <string>
#include <vector>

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
         "files already served with the same bytes keep their version.\n";
  return code;
}

int Fail(const std::string& why) {
  std::cerr << "gxrelease: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h")
    return Usage(args.empty() ? std::cerr : std::cout, args.empty() ? 2 : 0);
  const std::string& command = args[0];
  std::string error;

  if (command == "keygen" || command == "pubkey") {
    if (args.size() != 2) return Usage(std::cerr, 2);
    const auto key =
        command == "keygen" ? gxrelease::CreateKeyFile(args[1], &error) : gxrelease::LoadKeyFile(args[1], &error);
    if (!key) return Fail(error);
    std::cout << gxrelease::PublicKeyLine(key->PublicKey()) << std::endl;
    return 0;
  }

  if (command != "publish") return Usage(std::cerr, 2);
  gxrelease::PublishOptions options;
  std::vector<std::string> folders;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if ((a == "--key" || a == "--version" || a == "--exclude") && !hasValue) return Fail(a + " needs a value");
    if (a == "--key") {
      options.keyFile = args[++i];
    } else if (a == "--version") {
      options.version = args[++i];
      if (options.version.empty()) return Fail("--version needs a value");
    } else if (a == "--exclude") {
      options.excludes.push_back(args[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return Fail("unknown option " + a);
    } else {
      folders.push_back(a);
    }
  }
  if (folders.size() != 2) return Usage(std::cerr, 2);
  options.installFolder = folders[0];
  options.serverFolder = folders[1];
  if (!gxrelease::Publish(options, std::cout, &error)) return Fail(error);
  return 0;
}

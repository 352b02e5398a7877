#include "storetool/storetool.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include "common/exit_status.h"
#include "common/md5.h"
#include "common/text.h"
#include "stores/stores.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: storetool COMMAND [OPTIONS]\n"
    "\n"
    "Prints and writes the client's local stores (enciphered with the stores key\n"
    "of this build).\n"
    "\n"
    "commands:\n"
    "  show                 print config.db and info.db as text\n"
    "  write-config         write config.db from the values given\n"
    "  write-info           write info.db from the values given\n"
    "\n"
    "where the stores are (default: the current folder):\n"
    "  --dir DIR            folder holding config.db and info.db\n"
    "  --config FILE        config.db at another path\n"
    "  --info FILE          info.db at another path\n"
    "\n"
    "write-config values (the store's current values are kept unless --fresh):\n"
    "  --fresh              start from an empty store\n"
    "  --history0 NAME      append an account to history0 (repeatable)\n"
    "  --history1 NAME      append an account to history1 (repeatable)\n"
    "  --clear-history      empty both histories first\n"
    "  --save-password N    savePassword flag\n"
    "  --auto-login N       autoLogin flag\n"
    "  --login-kind N       loginKind of the last login\n"
    "  --account NAME       accountName of the last login\n"
    "  --digest HEX         passwordDigest (32 lower-case hexadecimal digits)\n"
    "  --password TEXT      passwordDigest as the MD5 digest of TEXT\n"
    "  --server NAME        lastServer (for example DX1)\n"
    "  --server-number N    lastServerNumber\n"
    "\n"
    "write-info values (defaults unless the store exists and --fresh is not given):\n"
    "  --fresh              start from the default options\n"
    "  KEY=VALUE            one option: nWidth nHeight bBkSound bGBkSound bGameSound\n"
    "                       bAni nSkin bOne bTwo bTwoUp bNo nEscape nWage szPass\n"
    "\n"
    "Names and texts are UTF-8.\n";

struct OptionField {
  const char* key;
  std::size_t offset;
  int width;  // 1 or 4 bytes; 0: the 7-unit text szPass
};
constexpr OptionField kOptionFields[] = {
    {"nWidth", 0, 4}, {"nHeight", 4, 4},  {"bBkSound", 8, 1}, {"bGBkSound", 9, 1}, {"bGameSound", 10, 1},
    {"bAni", 11, 1},  {"nSkin", 12, 4},   {"bOne", 16, 1},    {"bTwo", 17, 1},     {"bTwoUp", 18, 1},
    {"bNo", 19, 1},   {"nEscape", 20, 4}, {"nWage", 24, 4},   {"szPass", 28, 0},
};

std::string Utf8(std::u16string_view w) { return platform::WideToUtf8(w); }

// The whole text must be a number; "12x", an empty text and a leading "+" are refused. Values up
// to 4294967295 are accepted and keep their 32 bits, so 4294967295 becomes -1.
std::optional<std::int32_t> ParseInt(std::string_view s) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < INT32_MIN || v > 0xFFFFFFFFLL) return std::nullopt;
  return std::int32_t(std::uint32_t(v));
}

// An empty file is a success with an empty vector; the callers handle that case themselves.
bool ReadFile(const fs::path& p, std::vector<std::uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// Reads szPass as UTF-16 with the low byte first: bytes 41 00 give "A". A zero ends the text, but
// one of full length has none, so the loop also stops after 7 units.
std::u16string OptionText(const OptionsData& o) {
  std::u16string s;
  for (std::size_t i = 0; i < 7; ++i) {
    char16_t c = char16_t(o.bytes[28 + 2 * i] | o.bytes[29 + 2 * i] << 8);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

class Tool {
 public:
  Tool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
      err_ << kUsage << common::kExitStatusHelp;
      return common::kExitUsage;
    }
    for (const auto& a : args)
      if (a == "--help" || a == "-h") {
        out_ << kUsage << common::kExitStatusHelp;
        return common::kExitDone;
      }
    command_ = args[0];
    if (command_ != "show" && command_ != "write-config" && command_ != "write-info")
      return Usage("unknown command '" + command_ + "'");
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&](std::string& into) {
        if (i + 1 >= args.size()) return Usage("option " + a + " needs a value");
        into = args[++i];
        return 0;
      };
      std::string v;
      int rc = 0;
      if (a == "--dir") {
        rc = value(v);
        dir_ = v;
      } else if (a == "--config") {
        rc = value(v);
        configFile_ = v;
      } else if (a == "--info") {
        rc = value(v);
        infoFile_ = v;
      } else if (a == "--fresh") {
        fresh_ = true;
      } else if (command_ == "write-config" && a.rfind("--", 0) == 0) {
        if (a == "--clear-history") {
          clearHistory_ = true;
          continue;
        }
        rc = value(v);
        if (rc == 0) configValues_.emplace_back(a, v);
      } else if (command_ == "write-info" && a.find('=') != std::string::npos) {
        infoValues_.push_back(a);
      } else {
        return Usage("unexpected argument '" + a + "'");
      }
      if (rc) return rc;
    }
    if (configFile_.empty()) configFile_ = dir_ / "config.db";
    if (infoFile_.empty()) infoFile_ = dir_ / "info.db";
    if (command_ == "show") return Show();
    if (command_ == "write-config") return WriteConfig();
    return WriteInfo();
  }

 private:
  int Usage(const std::string& message) {
    err_ << "storetool: " << message << "\n(storetool --help lists the commands and options)\n";
    return common::kExitUsage;
  }

  int Show() {
    int rc = ShowConfig();
    // The second store is shown even when the first could not be read; the exit code is that of
    // the first failure.
    int rc2 = ShowInfo();
    return rc ? rc : rc2;
  }

  // Shows without side effects: nothing is created and an older-layout file
  // is reported, not deleted.
  int ShowConfig() {
    std::vector<std::uint8_t> bytes;
    out_ << "config.db (" << configFile_.string() << ")\n";
    if (!fs::exists(configFile_)) {
      out_ << "  missing\n";
      return 0;
    }
    if (!ReadFile(configFile_, bytes)) {
      err_ << "storetool: cannot read " << configFile_.string() << "\n";
      return common::kExitFailed;
    }
    out_ << "  length: " << bytes.size() << " bytes\n";
    if (bytes.empty()) {
      out_ << "  empty\n";
      return 0;
    }
    if (bytes.size() % ConfigStoreData::kNameBytes == 6) {
      out_ << "  older layout (the client deletes it unread)\n";
      return 0;
    }
    ApplyStoresCipher(bytes);
    ConfigStoreData d = ParseConfigStore(bytes);
    std::uint64_t a = std::uint64_t(std::max(0, Count(bytes, 0)));
    std::uint64_t b = std::uint64_t(std::max(0, Count(bytes, 4 + 26 * a)));
    std::uint64_t expected = ConfigStoreData::kFixedSize + ConfigStoreData::kNameBytes * (a + b);
    if (bytes.size() < expected) out_ << "  note: shorter than its counts; read as far as it goes\n";
    PrintHistory("history0", d.history0);
    PrintHistory("history1", d.history1);
    out_ << "  savePassword: " << d.savePassword << "\n"
         << "  autoLogin: " << d.autoLogin << "\n"
         << "  loginKind: " << d.loginKind << "\n"
         << "  accountName: " << Utf8(d.accountName) << "\n"
         << "  passwordDigest: " << Utf8(d.passwordDigest) << "\n"
         << "  lastServer: " << Utf8(d.lastServer) << "\n"
         << "  lastServerNumber: " << d.lastServerNumber << "\n";
    return 0;
  }

  // Reads a little-endian number, or gives 0 when four bytes no longer fit at the offset, so a
  // cut-off store is never read past its end. The top byte is shifted as unsigned because it may
  // reach the sign bit.
  static std::int32_t Count(const std::vector<std::uint8_t>& b, std::uint64_t off) {
    if (b.size() < off + 4) return 0;
    return std::int32_t(b[off] | b[off + 1] << 8 | b[off + 2] << 16 | std::uint32_t(b[off + 3]) << 24);
  }

  void PrintHistory(const char* name, const std::vector<std::u16string>& h) {
    out_ << "  " << name << ": " << h.size() << (h.size() == 1 ? " account\n" : " accounts\n");
    for (const auto& n : h) out_ << "    " << Utf8(n) << "\n";
  }

  int ShowInfo() {
    std::vector<std::uint8_t> bytes;
    out_ << "info.db (" << infoFile_.string() << ")\n";
    if (!fs::exists(infoFile_)) {
      out_ << "  missing\n";
      return 0;
    }
    if (!ReadFile(infoFile_, bytes)) {
      err_ << "storetool: cannot read " << infoFile_.string() << "\n";
      return common::kExitFailed;
    }
    out_ << "  length: " << bytes.size() << " bytes\n";
    if (bytes.empty()) {
      out_ << "  empty (the client keeps its defaults)\n";
      return 0;
    }
    ApplyStoresCipher(bytes);
    OptionsData o;
    o.bytes.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), o.bytes.size()), o.bytes.begin());
    for (const auto& f : kOptionFields) {
      out_ << "  " << f.key << ": ";
      if (f.width == 4)
        out_ << o.I32(f.offset);
      else if (f.width == 1)
        out_ << int(o.bytes[f.offset]);
      else
        out_ << Utf8(OptionText(o));
      if ((f.offset == 0 || f.offset == 4) && o.I32(f.offset) < 1)
        out_ << " (read as " << (f.offset ? 724 : 1024) << ")";
      out_ << "\n";
    }
    return 0;
  }

  int WriteConfig() {
    ConfigStoreData d;
    if (!fresh_ && fs::exists(configFile_)) {
      std::vector<std::uint8_t> bytes;
      if (!ReadFile(configFile_, bytes)) {
        err_ << "storetool: cannot read " << configFile_.string() << "\n";
        return common::kExitFailed;
      }
      if (!bytes.empty() && bytes.size() % ConfigStoreData::kNameBytes != 6) {
        ApplyStoresCipher(bytes);
        d = ParseConfigStore(bytes);
      }
    }
    if (clearHistory_) d.history0.clear(), d.history1.clear();
    for (const auto& option : configValues_) {
      // Plain references, not a structured binding: clang 14 cannot capture
      // those in the lambda below.
      const std::string& key = option.first;
      const std::string& value = option.second;
      std::u16string text = platform::Utf8ToWide(value);
      auto number = [&](std::int32_t& into) {
        auto v = ParseInt(value);
        if (!v) return Usage("option " + key + " needs a whole number, not '" + value + "'");
        into = *v;
        return 0;
      };
      int rc = 0;
      if (key == "--history0")
        d.history0.push_back(text.substr(0, ConfigStoreData::kMaxNameChars));
      else if (key == "--history1")
        d.history1.push_back(text.substr(0, ConfigStoreData::kMaxNameChars));
      else if (key == "--save-password")
        rc = number(d.savePassword);
      else if (key == "--auto-login")
        rc = number(d.autoLogin);
      else if (key == "--login-kind")
        rc = number(d.loginKind);
      else if (key == "--account")
        d.accountName = text.substr(0, 12);
      else if (key == "--digest") {
        if (value.size() != 32 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
          return Usage("--digest needs 32 lower-case hexadecimal digits");
        d.passwordDigest = text;
      } else if (key == "--password") {
        // Digested as the login dialog digests it: characters the code page
        // cannot hold count as '?'.
        std::string narrow = ToNarrow(text);
        if (narrow.empty() && !text.empty()) return Usage("--password is longer than 255 bytes");
        CGXMD5 md5(narrow);
        d.passwordDigest = md5.HexDigestW();
      } else if (key == "--server")
        d.lastServer = text.substr(0, 15);
      else if (key == "--server-number")
        rc = number(d.lastServerNumber);
      else
        return Usage("unknown option '" + key + "' for write-config");
      if (rc) return rc;
    }
    if (!WriteConfigStoreFile(configFile_, d)) {
      err_ << "storetool: cannot write " << configFile_.string() << "\n";
      return common::kExitFailed;
    }
    out_ << "wrote " << configFile_.string() << "\n";
    return 0;
  }

  int WriteInfo() {
    OptionsData o;
    if (!fresh_ && fs::exists(infoFile_)) {
      std::vector<std::uint8_t> bytes;
      if (!ReadFile(infoFile_, bytes)) {
        err_ << "storetool: cannot read " << infoFile_.string() << "\n";
        return common::kExitFailed;
      }
      if (!bytes.empty()) {
        ApplyStoresCipher(bytes);
        o.bytes.fill(0);
        std::copy_n(bytes.begin(), std::min(bytes.size(), o.bytes.size()), o.bytes.begin());
      }
    }
    for (const auto& kv : infoValues_) {
      std::string key = kv.substr(0, kv.find('='));
      std::string value = kv.substr(kv.find('=') + 1);
      const OptionField* field = nullptr;
      for (const auto& f : kOptionFields)
        if (key == f.key) field = &f;
      if (!field) return Usage("unknown option key '" + key + "'");
      if (field->width == 0) {
        std::u16string text = platform::Utf8ToWide(value);
        if (text.size() > 7) return Usage("szPass holds at most 7 characters");
        for (std::size_t i = 0; i < 7; ++i) {
          char16_t c = i < text.size() ? text[i] : u'\0';
          o.bytes[28 + 2 * i] = std::uint8_t(c & 0xFF);
          o.bytes[29 + 2 * i] = std::uint8_t(c >> 8);
        }
        continue;
      }
      auto v = ParseInt(value);
      if (!v) return Usage(key + " needs a whole number, not '" + value + "'");
      if (field->width == 4)
        o.SetI32(field->offset, *v);
      else
        o.bytes[field->offset] = std::uint8_t(*v);
    }
    if (!WriteOptionsStoreFile(infoFile_, o)) {
      err_ << "storetool: cannot write " << infoFile_.string() << "\n";
      return common::kExitFailed;
    }
    out_ << "wrote " << infoFile_.string() << "\n";
    return 0;
  }

  std::ostream& out_;
  std::ostream& err_;
  std::string command_;
  fs::path dir_ = ".";
  // Empty until Run has parsed all arguments, which is how it tells a given path from the default.
  fs::path configFile_;
  fs::path infoFile_;
  bool fresh_ = false;
  bool clearHistory_ = false;
  // Option name with its value as typed, in command-line order.
  std::vector<std::pair<std::string, std::string>> configValues_;
  std::vector<std::string> infoValues_;
};

}  // namespace

int RunStoreTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Tool tool(out, err);
  return tool.Run(args);
}

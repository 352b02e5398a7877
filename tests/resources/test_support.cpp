/*
 * Gives the resources tests scratch folders, plain file access, two ways to build an archive and a
 * Lua state to run snippets in. MakeArchive goes through gxp::WriteArchive, while RawArchive lays
 * out the bytes by hand, so a test can state header fields that disagree with the records. A
 * failed archive write surfaces as an exception, a Lua error as returned text.
 */
#include "test_support.h"

#include <fstream>
#include <iterator>
#include <random>

TempDir::TempDir() {
  std::random_device random;
  path_ = fs::temp_directory_path() / ("gx-resources-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

namespace {
void Put32(std::string& out, std::uint32_t v) {
  // Low byte first, whatever the host's byte order: 0x0102 is appended as 02 01 00 00.
  for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 0xFF);
}
}  // namespace

// The count and dataBase go in as given, unchecked against the records. The header takes 16 + 32 =
// 48 bytes and each record 12, so with two records the data starts at byte 72.
std::string RawArchive(std::uint32_t count, std::uint32_t dataBase, const std::vector<RawRecord>& records,
                       std::string_view data, std::uint32_t magic) {
  std::string out;
  Put32(out, magic);
  Put32(out, 0);
  Put32(out, count);
  Put32(out, dataBase);
  out.append(32, '\0');
  for (const RawRecord& r : records) {
    Put32(out, r.hash);
    Put32(out, r.size);
    Put32(out, r.offset);
  }
  out.append(data);
  return out;
}

fs::path MakeArchive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<gxp::NamedEntry> named;
  for (const auto& [name, bytes] : entries) named.push_back({name, Bytes(bytes)});
  fs::create_directories(path.parent_path());
  std::string error;
  if (!gxp::WriteArchive(path, named, &error)) throw std::runtime_error(error);
  return path;
}

LuaState::LuaState() : L_(luaL_newstate()) {}
LuaState::~LuaState() { lua_close(L_); }

std::string LuaState::Run(std::string_view source) {
  std::string error;
  // A chunk that fails to load is not called, so either failure leaves one error value to pop.
  if (luaL_loadbuffer(L_, source.data(), source.size(), "test") != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
    error = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "error";
    lua_pop(L_, 1);
  }
  return error;
}

std::string LuaState::GlobalText(const char* name) {
  lua_getglobal(L_, name);
  std::string text = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "";
  lua_pop(L_, 1);
  return text;
}

double LuaState::GlobalNumber(const char* name) {
  lua_getglobal(L_, name);
  double v = lua_tonumber(L_, -1);
  lua_pop(L_, 1);
  return v;
}

// Helpers of the resources tests: archives built by hand, beside the shared
// folder, file and Lua state helpers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/archives.h"
#include "support/files.h"
#include "support/lua_state.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

using testsupport::BytesOf;
using testsupport::LuaState;
using testsupport::MakeArchive;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Archive bytes built field by field, independently of the writer under test.
struct RawRecord {
  std::uint32_t hash, size, offset;
};
std::string RawArchive(std::uint32_t count, std::uint32_t dataBase, const std::vector<RawRecord>& records,
                       std::string_view data, std::uint32_t magic = 0x00475850);

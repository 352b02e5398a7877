// A temporary program folder for one test, removed afterwards.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_folder.h"
#include "resources/gxp_format.h"

// Construction points the program folder at the new directory for the whole process, and
// destruction takes that back. Keep one alive at a time: the end of an inner one would also drop
// the outer one's setting.
class TestFolder {
 public:
  TestFolder() {
    static int counter = 0;
    // The process id keeps parallel runs apart and the counter keeps folders within one run apart.
    path_ = std::filesystem::temp_directory_path() /
            ("gx-h5-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left files here.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    platform::OverrideProgramFolderForTesting(path_);
  }
  ~TestFolder() {
    platform::OverrideProgramFolderForTesting({});
    // With an error code the removal does not throw, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

  void Write(const std::string& relative, std::string_view bytes) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, so the file is closed and readable once this statement ends.
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  // A missing file reads as an empty string.
  std::string Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // An archive of (name, bytes) entries at `relative` (native form, '/').
  void Archive(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& entries) const {
    std::vector<gxp::NamedEntry> named;
    for (const auto& [name, bytes] : entries)
      named.push_back({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::string error;
    // The exception fails the test that asked for the archive.
    if (!gxp::WriteArchive(p, named, &error)) throw std::runtime_error(error);
  }
  std::vector<std::string> Lines(const std::string& relative) const {
    std::vector<std::string> lines;
    std::ifstream in(path_ / relative);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path path_;
};

// Fresh folders for tests and benchmarks, removed with everything in them.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder below the system's temporary folder, removed on destruction.
class TempFolder {
 public:
  // With a `leaf` (UTF-8), Path() is a folder of that name inside the fresh
  // one: for tests that need a particular folder name.
  explicit TempFolder(std::string_view leaf = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path root_;
  std::filesystem::path path_;
};

// A fresh folder that is the program folder while it lives.
class ProgramFolder : public TempFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();

  // Files by path relative to the folder.
  void Write(const std::string& relative, std::string_view bytes) const;
  std::string Read(const std::string& relative) const;
  std::vector<std::string> Lines(const std::string& relative) const;
};

}  // namespace testsupport

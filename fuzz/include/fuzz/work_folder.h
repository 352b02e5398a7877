// The folder of the fuzz process's own for the files a target plants. It is
// in memory where the machine has /dev/shm: the ini and store writes sync
// their files, which on a disk would bound a target to a few runs a second.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzWorkFolder() {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    auto path = base / ("gx-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// A folder of files for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Paths with forward slashes, which Windows takes as well, so that messages
// show them unescaped on every system.
class TempDir {
 public:
  TempDir() {
    static int made = 0;
    path_ = std::filesystem::temp_directory_path() / ("hailstone-shards-" + std::to_string(++made) +
                                                      "-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // name and the path returned are UTF-8, as the program's arguments are.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(File(name), std::ios::binary) << text;
    return Path(name);
  }
  std::string Path(const std::string& name) const {
    const std::u8string utf8 = File(name).generic_u8string();
    return {utf8.begin(), utf8.end()};
  }
  // Whether a file of that name can be made here: not every system holds
  // every name (Wine without a UTF-8 locale holds no name outside ASCII).
  bool CanHold(const std::string& name) {
    std::ofstream(File(name), std::ios::binary) << "";
    std::error_code ignored;
    return std::filesystem::exists(File(name), ignored);
  }

 private:
  std::filesystem::path File(const std::string& name) const {
    return path_ / std::u8string(name.begin(), name.end());
  }

  std::filesystem::path path_;
};

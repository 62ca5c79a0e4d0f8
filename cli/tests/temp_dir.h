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
    const std::filesystem::path file = path_ / std::u8string(name.begin(), name.end());
    std::ofstream(file, std::ios::binary) << text;
    const std::u8string utf8 = file.generic_u8string();
    return {utf8.begin(), utf8.end()};
  }

 private:
  std::filesystem::path path_;
};

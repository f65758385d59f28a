#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zephlist::testing {

TempDir::TempDir() {
  // A name nobody holds, made by this process alone: create_directory says
  // whether it made the directory or found one there.
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::filesystem::path path;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) throw std::runtime_error("no temporary directory could be made");
    path = std::filesystem::temp_directory_path() / ("zephlist-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(path)) break;
  }
  // The working directory and drive roots come with links resolved, and in
  // the host's spelling with '/' between names.
  path_ = std::filesystem::canonical(path).generic_string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

void TempDir::make_directory(std::string_view relative) const {
  std::filesystem::create_directories(*this / relative);
}

void TempDir::write_file(std::string_view relative, std::string_view bytes) const {
  std::ofstream out(*this / relative, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + std::string(relative));
}

std::string TempDir::read_file(std::string_view relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + std::string(relative));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(std::string_view relative) const { return std::filesystem::exists(*this / relative); }

}  // namespace zephlist::testing

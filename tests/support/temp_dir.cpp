#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zephlist::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zephlist-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The working directory and drive roots come with links resolved.
  path_ = std::filesystem::canonical(pattern).string();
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

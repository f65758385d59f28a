#pragma once

#include <cstddef>

#include "dos/console.h"
#include "dos/files.h"

namespace zephlist::testing {

// What tests look at inside the library's objects, which the program itself
// never asks for.
struct Inspect {
  static std::size_t open_count(const Files& files) { return files.open_.size(); }
  static bool is_open(const detail::FileHandle& file) { return file.file_ != nullptr; }
  static const Screen& screen(const Console& console) { return console.screen_; }
};

// How many files the registry holds open.
inline std::size_t open_count(const Files& files) { return Inspect::open_count(files); }
// Whether a handle still has its file open.
inline bool is_open(const detail::FileHandle& file) { return Inspect::is_open(file); }
// The console's screen model.
inline const Screen& screen_of(const Console& console) { return Inspect::screen(console); }

}  // namespace zephlist::testing

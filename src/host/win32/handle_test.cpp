/*
 * Checks that UniqueHandle takes both failure values for no handle, and that just one object
 * closes a handle. GetHandleInformation on the raw value tells whether the system still has it
 * open.
 */
#include "host/win32/handle.h"

#include <gtest/gtest.h>

#include <utility>

namespace zephlist {
namespace {

TEST(UniqueHandle, WhatAFailedCallReturnsIsNoHandle) {
  const UniqueHandle failed_open(::CreateFileW(L"Z:\\no\\such\\folder\\QCFILE.DIR", GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // The failure value is kept as it came; only valid() and the bool conversion treat it as
  // nothing.
  EXPECT_EQ(failed_open.get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(failed_open.valid());
  EXPECT_FALSE(UniqueHandle(nullptr));
  EXPECT_FALSE(UniqueHandle());
}

TEST(UniqueHandle, ClosesWhatItOwnsOnce) {
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event.valid());
  const HANDLE raw = event.get();
  UniqueHandle moved(std::move(event));
  EXPECT_FALSE(event.valid());
  EXPECT_EQ(moved.get(), raw);
  DWORD flags = 0;
  EXPECT_TRUE(::GetHandleInformation(raw, &flags));
  moved.reset();
  // Asked straight after the reset, since Windows may give a closed handle's value to a new one.
  EXPECT_FALSE(::GetHandleInformation(raw, &flags)) << "closed when reset";

  UniqueHandle kept(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const HANDLE released = kept.release();
  EXPECT_FALSE(kept.valid());
  EXPECT_TRUE(::GetHandleInformation(released, &flags)) << "a released handle stays open";
  ::CloseHandle(released);
}

}  // namespace
}  // namespace zephlist

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "platform/code_page_437.h"
#include "platform/command_tail.h"

namespace zephlist {

std::string host_command_tail(int, const char* const*) {
  // The narrow arguments are in the ANSI code page, not in DOS's: split the
  // wide command line the same way instead.
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                               &::LocalFree);
  if (wide == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    std::string& argument = arguments.emplace_back();
    for (const wchar_t* c = wide.get()[i]; *c != L'\0'; ++c)
      argument += static_cast<char>(name_byte(static_cast<char16_t>(*c)).value_or('?'));
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return command_tail(count, pointers.data());
}

}  // namespace zephlist

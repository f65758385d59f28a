#include "host/win32/child_process.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "host/win32/text.h"

namespace zephlist {

std::string written_command_tail() {
  std::wstring_view line = ::GetCommandLineW();
  // The program's name, quoted or up to the first blank, as Windows takes it.
  if (line.starts_with(L'"')) {
    const std::size_t end = line.find(L'"', 1);
    line.remove_prefix(end == std::wstring_view::npos ? line.size() : end + 1);
  } else {
    line.remove_prefix(std::min(line.find_first_of(L" \t"), line.size()));
  }
  return cp437_from_wide(line);
}

namespace {

// A process attribute list that names one job, released when dropped.
class JobAttribute {
 public:
  explicit JobAttribute(HANDLE job) : job_(job) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialised_ = true;
    if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof job_, nullptr, nullptr)) {
      list_ = list;
    }
  }
  ~JobAttribute() {
    if (initialised_) ::DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
  }
  JobAttribute(const JobAttribute&) = delete;
  JobAttribute& operator=(const JobAttribute&) = delete;

  // nullptr where the host cannot create a process inside a job.
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  HANDLE job_;
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::variant<StartedProcess, DWORD> start_process(const std::string& program,
                                                  const std::vector<std::string>& arguments, DWORD flags, HANDLE job) {
  const std::wstring application = utf16_from_utf8(program);
  std::wstring line = L"\"" + application + L"\"";
  for (std::size_t i = 1; i < arguments.size(); ++i) line += L" " + wide_from_cp437(arguments[i]);

  STARTUPINFOEXW extended{};
  STARTUPINFOW& startup = extended.StartupInfo;
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    ::SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  std::optional<JobAttribute> in_job;
  if (job != nullptr) in_job.emplace(job);
  if (in_job && in_job->list() != nullptr) {
    startup.cb = sizeof extended;
    extended.lpAttributeList = in_job->list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  // Handles are inherited so that the standard streams are; every file the
  // program and its tools open themselves is opened without inheritance.
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &started)) {
    const DWORD error_code = ::GetLastError();
    // A host that takes no job in the attributes refuses them: start as before.
    if ((flags & EXTENDED_STARTUPINFO_PRESENT) != 0 &&
        (error_code == ERROR_INVALID_PARAMETER || error_code == ERROR_NOT_SUPPORTED)) {
      return start_process(program, arguments, flags & ~EXTENDED_STARTUPINFO_PRESENT);
    }
    return error_code;
  }
  return StartedProcess{UniqueHandle(started.hProcess), UniqueHandle(started.hThread)};
}

}  // namespace zephlist

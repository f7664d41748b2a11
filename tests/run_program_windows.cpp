// SPDX-License-Identifier: MIT
// Running programs and handling scratch directories, with the calls of Windows.
#include "tests/run_program.h"

#include <sys/utime.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace d88test {

namespace {

std::wstring widen(const std::string& text) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count > 0 ? count - 1 : 0), L'\0');
  if (count > 1) {
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], count);
  }
  return wide;
}

std::string narrow(const std::wstring& wide) {
  const int count = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(count > 0 ? count - 1 : 0), '\0');
  if (count > 1) {
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], count, nullptr, nullptr);
  }
  return text;
}

std::string tempRoot() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  std::string root = length > 0 ? narrow(path) : std::string(".\\");
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) {
    root.pop_back();
  }
  return root;
}

std::string makeTempDir() {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "\\d88-run-%lu-%u", GetCurrentProcessId(), counter++);
    const std::string path = tempRoot() + name;
    if (CreateDirectoryW(widen(path).c_str(), nullptr)) {
      return path;
    }
  }
  return "";
}

std::string slurp(const std::string& path) {
  std::ifstream in(widen(path).c_str(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Calls `visit` with each entry directly inside `path`, "." and ".." left out.
void forEachEntry(const std::string& path,
                  const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(widen(path + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") {
      visit(entry);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

void removeTree(const std::string& path) {
  if (path.empty()) {
    return;
  }
  forEachEntry(path, [&path](const WIN32_FIND_DATAW& found) {
    const std::string full = path + "\\" + narrow(found.cFileName);
    const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (directory && !link) {
      removeTree(full);
    } else if (directory) {
      RemoveDirectoryW(widen(full).c_str());
    } else {
      SetFileAttributesW(widen(full).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(widen(full).c_str());
    }
  });
  RemoveDirectoryW(widen(path).c_str());
}

// One word of a command line, quoted as the C runtime's parser takes it apart again.
std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    return word;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t ch : word) {
    if (ch == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += ch;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The test's own answer to the console events it sends: handled, so that it goes on. (A handler,
// not the flag that ignores Ctrl+C, which the programs it starts would inherit.)
BOOL WINAPI carryOn(DWORD) {
  return TRUE;
}

// Waits until an entry whose name begins with `options.signalOnEntry` shows in `cwd` (or ten
// seconds pass, or the program ends), then sends the program's console Ctrl+C (for SIGINT) or
// Ctrl+Break (for any other signal), as a user at that console would. True when it was sent.
bool stopOnEntry(const PROCESS_INFORMATION& process, const std::string& cwd,
                 const RunOptions& options) {
  const std::wstring pattern = widen(cwd + "\\" + options.signalOnEntry + "*");
  const ULONGLONG giveUp = GetTickCount64() + 10000;
  for (bool found = false; !found;) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        found = name != L"." && name != L"..";
      } while (!found && FindNextFileW(find, &entry));
      FindClose(find);
    }
    if (found) {
      break;
    }
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      return false;
    }
    if (GetTickCount64() > giveUp) {
      break;
    }
  }
  if (options.signalDelay > 0) {
    Sleep(static_cast<DWORD>(options.signalDelay / 1000));
  }
  SetConsoleCtrlHandler(carryOn, TRUE);
  FreeConsole();
  bool sent = false;
  // The program's console may not be ready the moment the entry shows: tried for a while.
  for (int attempt = 0; attempt < 100 && !sent; ++attempt) {
    if (AttachConsole(process.dwProcessId)) {
      sent = options.signal == 2
                 ? GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0
                 : GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId) != 0;
      FreeConsole();
    } else if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
      break;
    }
  }
  return sent;
}

}  // namespace

std::map<std::string, std::string> listDirectory(const std::string& path) {
  std::map<std::string, std::string> found;
  forEachEntry(path, [&](const WIN32_FIND_DATAW& entry) {
    const std::string name = narrow(entry.cFileName);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      found[name] = "<link>";
    } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      found[name] = "<dir>";
    } else {
      found[name] = slurp(path + "\\" + name);
    }
  });
  return found;
}

std::vector<std::wstring> wideNames(const std::string& path) {
  std::vector<std::wstring> names;
  forEachEntry(path, [&names](const WIN32_FIND_DATAW& entry) { names.push_back(entry.cFileName); });
  return names;
}

bool makeDirectory(const std::string& path) {
  return CreateDirectoryW(widen(path).c_str(), nullptr) != 0;
}

void setEnvironment(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

std::string findProgram(const std::string&) {
  return "";
}

std::string programNamed(const std::string& program, const std::string&, const std::string&) {
  return program;
}

RunResult runProgram(const std::string& program, const std::string& argv0,
                     const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  RunResult result;
  const std::string capture = makeTempDir();
  const bool collect = options.stdoutPath == nullptr;
  const std::string outPath = collect ? capture + "\\out" : options.stdoutPath;
  const std::string errPath = capture + "\\err";

  std::wstring line = quoted(widen(argv0));
  for (const std::string& a : args) {
    line += L" " + quoted(widen(a));
  }
  // The variables asked for are set in the test while the program starts, which inherits them.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const auto& [name, value] : options.environment) {
    const char* old = std::getenv(name.c_str());
    saved.push_back({name, old != nullptr ? old : ""});
    setEnvironment(name, value);
  }
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = INVALID_HANDLE_VALUE;
  if (options.brokenPipe) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE reader = INVALID_HANDLE_VALUE;
    if (CreatePipe(&reader, &out, &inherit, 0)) {
      CloseHandle(reader);
    }
  } else {
    out = inheritable(widen(outPath), GENERIC_WRITE, collect ? CREATE_ALWAYS : OPEN_ALWAYS);
    if (!collect) {
      SetFilePointer(out, 0, nullptr, FILE_END);
    }
  }
  const HANDLE err = inheritable(widen(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> command(line.begin(), line.end());
  command.push_back(0);
  const std::wstring directory = widen(cwd);
  // Under Wine on a loaded machine, starting a process now and then fails for want of the Wine
  // server's attention, not through anything the program did: such a start is tried again.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) {
      Sleep(200);
    }
    // A program to be stopped gets a console of its own, for the test to send the event to.
    // Ctrl+Break goes to a process group, which the program then leads (a new group ignores
    // Ctrl+C, so one to get Ctrl+C stays in the console's).
    const DWORD flags = options.signal == 0   ? 0
                        : options.signal == 2 ? CREATE_NEW_CONSOLE
                                              : CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP;
    started = CreateProcessW(widen(program).c_str(), command.data(), nullptr, nullptr, TRUE, flags,
                             nullptr, directory.c_str(), &startup, &process) != 0;
  }
  if (started && options.signal != 0) {
    result.signal = stopOnEntry(process, cwd, options) ? options.signal : 0;
  }
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) {
      result.status = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (const auto& [name, value] : saved) {
    setEnvironment(name, value);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (collect && !options.brokenPipe) {
    result.out = slurp(outPath);
  }
  result.err = slurp(errPath);
  removeTree(capture);
  return result;
}

ScratchDir::ScratchDir() : path_(makeTempDir()) {}

ScratchDir::~ScratchDir() {
  removeTree(path_);
}

bool setFileTime(const std::string& path, long long time) {
  __utimbuf64 times{};
  times.actime = static_cast<__time64_t>(time);
  times.modtime = static_cast<__time64_t>(time);
  return _wutime64(widen(path).c_str(), &times) == 0;
}

}  // namespace d88test

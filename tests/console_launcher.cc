// Runs the Windows program in the end-to-end sessions under Wine and reports
// what the console saw: "console_launcher REPORT TRIGGER PROGRAM" starts the
// program on the same console, and, unless TRIGGER is "-", sends Ctrl+C to the
// console's processes, as another process would, once the file TRIGGER
// exists. (Wine 8 refuses Ctrl+Break for every process group, with
// ERROR_INVALID_HANDLE.) When the program has
// ended it writes to REPORT the program's exit code, the console input mode
// before and after, and whether the event could be sent ("sent", "failed"
// and the error, or "sent-not-delivered" when the program still ran after
// ten seconds and was terminated).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL WINAPI survive(DWORD) {
  return TRUE;  // the launcher outlives every control event, to write its report
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  const std::string trigger = argv[2];
  std::string command = argv[3];
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD before = 0;
  GetConsoleMode(input, &before);
  SetConsoleCtrlHandler(survive, TRUE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 3;
  }
  std::string event = "none";
  if (trigger != "-") {
    while (GetFileAttributesA(trigger.c_str()) == INVALID_FILE_ATTRIBUTES &&
           WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    }
    const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    event = sent ? "sent" : "failed " + std::to_string(GetLastError());
    if (sent && WaitForSingleObject(process.hProcess, 10000) == WAIT_TIMEOUT) {
      event = "sent-not-delivered";
      TerminateProcess(process.hProcess, 1);
    }
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  DWORD after = 0;
  GetConsoleMode(input, &after);
  if (std::FILE* report = std::fopen(argv[1], "wb")) {
    std::fprintf(report, "exit %lx mode %lx %lx event %s\n", code, before, after, event.c_str());
    std::fclose(report);
  }
  return static_cast<int>(code);
}

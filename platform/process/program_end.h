// The one way the program ends before its normal return: a typed exception that main
// catches, so the terminal is restored and tests can see exit codes in-process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/process/exit_code.h"

// Ends the program with an exit code (carrier lost, time up, inactivity, ...).
struct ProgramEnd {
  ExitCode exit_code;
};

// Where a failing file operation sits in the code, printed as SSSS:OOOO in the runtime
// error report. Each call site has its own constant so the report tells where it failed.
struct CodeSite {
  uint16_t segment;
  uint16_t offset;
};

// A failed file operation: main prints "Runtime error NNN at SSSS:OOOO." and ends with
// exit code NNN.
struct RuntimeError {
  int error;
  CodeSite site;
};

[[noreturn]] inline void EndProgram(ExitCode exit_code) { throw ProgramEnd{exit_code}; }
[[noreturn]] inline void FailRuntime(int error, CodeSite site) { throw RuntimeError{error, site}; }

// Ends the program with the runtime error report unless error is 0.
inline void CheckIo(int error, CodeSite site) {
  if (error != 0) FailRuntime(error, site);
}

// "Runtime error 002 at 0001:0010." followed by CR LF.
std::string RuntimeErrorReport(const RuntimeError& failure);

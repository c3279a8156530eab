// Which host device stands for FOSSIL port n: the environment variable FOSSIL_COM<n+1>
// names it (so port 0, the first, is FOSSIL_COM1). Its value is a tty or pty device path,
// fd:K (an open descriptor such as a socket), telnet:K (an open socket speaking telnet),
// tcp:HOST:PORT (a TCP port to connect to, raw bytes; HOST a name or an address, an IPv6
// address in brackets) or stdio (standard input and output). Unset or empty, port n is
// /dev/ttyS<n>.
#pragma once

#include <cstdint>
#include <string>

#include "platform/process/environment.h"

struct FossilPortName {
  enum class Kind { kDevice, kDescriptor, kTelnet, kTcp, kStdio, kInvalid };
  Kind kind = Kind::kInvalid;
  std::string device;     // kDevice: the path
  int fd = -1;            // kDescriptor, kTelnet: the descriptor number
  std::string host;       // kTcp: the name or address, without brackets
  uint16_t tcp_port = 0;  // kTcp: 1 to 65535
  std::string com;        // "COM1" for port 0
  std::string variable;   // "FOSSIL_COM1"
  std::string value;      // the variable's value; empty when unset
  std::string problem;    // kInvalid: what is wrong with the value
};

FossilPortName NameFossilPort(const Environment& environment, uint16_t port);

// Whether the caller's line on port is standard input and output; then the local console
// must not use standard output, and there is no local keyboard.
bool FossilPortIsStdio(const Environment& environment, uint16_t port);

// "Cannot open COM1 (FOSSIL_COM1=fd:9): descriptor 9 is not open": the line the operator
// sees when the port cannot be used.
std::string FossilPortError(const FossilPortName& name, const std::string& reason);

/*
 * Turns a FOSSIL port number into a description of the host device to open, and words the message
 * for a port that cannot be opened. NameFossilPort reads the variable and picks the kind by the
 * value's prefix, leaving numbers and TCP addresses to the strict parsers above it. The kind
 * starts as kInvalid and is set only once the value has parsed, so a refused value comes back with
 * problem filled in instead. Nothing is opened or connected here.
 */
#include "platform/line/fossil_port.h"

#include <string_view>

namespace {

// A descriptor number: decimal digits only, no sign, small enough for an int.
bool ParseDescriptor(std::string_view text, int& fd) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. fd is written only on success.
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  fd = value;
  return true;
}

// "\"text\" is not what", built by appending (a chain of + trips a false warning of
// this compiler).
std::string NotA(std::string_view text, std::string_view what) {
  std::string problem = "\"";
  problem.append(text).append("\" is not ").append(what);
  return problem;
}

// A TCP port: decimal digits only, 1 to 65535.
bool ParsePort(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Tested as plain ASCII ranges, so the locale has no say.
bool HostCharacter(char c, bool bracketed) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c == '.' || c == '-' || c == '_') return true;
  return bracketed && (c == ':' || c == '%');  // an IPv6 address and its zone
}

// "HOST:PORT" or "[IPV6]:PORT"; false and why not in problem when it is neither. Only
// names and addresses pass, so nothing else ever reaches the resolver.
bool ParseTcp(std::string_view text, FossilPortName& name) {
  std::string_view host, port;
  bool bracketed = text.starts_with('[');
  // For "[::1]:23" the bracket closes at 4, a colon must follow at 5, the host is "::1" and the
  // port "23". When nothing follows the bracket, substr gives an empty view and the text is
  // refused.
  if (bracketed) {
    size_t close = text.find(']');
    if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") {
      name.problem = NotA(text, "HOST:PORT");
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // Split at the last colon, so a bare "::1:23" leaves "::1" as host, which is refused because
    // colons need brackets.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
      name.problem = NotA(text, "HOST:PORT");
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  bool host_ok = !host.empty() && host.size() <= 253;
  for (char c : host) host_ok = host_ok && HostCharacter(c, bracketed);
  if (!host_ok) {
    name.problem = NotA(host, "a host name or address");
    return false;
  }
  if (!ParsePort(port, name.tcp_port)) {
    name.problem = NotA(port, "a port number");
    return false;
  }
  name.host = std::string(host);
  return true;
}

}  // namespace

FossilPortName NameFossilPort(const Environment& environment, uint16_t port) {
  FossilPortName name;
  name.com = "COM" + std::to_string(port + 1);
  name.variable = "FOSSIL_" + name.com;
  name.value = environment.Get(name.variable);
  // A view into name.value, which must therefore stay unchanged while the branches below use it.
  std::string_view value = name.value;
  if (value.empty()) {
    name.kind = FossilPortName::Kind::kDevice;
    name.device = "/dev/ttyS" + std::to_string(port);
  } else if (value == "stdio") {
    name.kind = FossilPortName::Kind::kStdio;
  } else if (value.starts_with("fd:") || value.starts_with("telnet:")) {
    bool telnet = value.starts_with("telnet:");
    std::string_view number = value.substr(telnet ? 7 : 3);
    if (ParseDescriptor(number, name.fd)) {
      name.kind = telnet ? FossilPortName::Kind::kTelnet : FossilPortName::Kind::kDescriptor;
    } else {
      name.problem = NotA(number, "a descriptor number");
    }
  } else if (value.starts_with("tcp:")) {
    if (ParseTcp(value.substr(4), name)) name.kind = FossilPortName::Kind::kTcp;
  } else {
    // Whatever has no known prefix is taken as a device path, and so is "STDIO", since the
    // comparisons heed case.
    name.kind = FossilPortName::Kind::kDevice;
    name.device = name.value;
  }
  return name;
}

bool FossilPortIsStdio(const Environment& environment, uint16_t port) {
  return NameFossilPort(environment, port).kind == FossilPortName::Kind::kStdio;
}

std::string FossilPortError(const FossilPortName& name, const std::string& reason) {
  // With nothing set for port 0 the bracketed part reads "FOSSIL_COM1 unset, /dev/ttyS0", so the
  // operator sees the default that was tried.
  std::string what = name.value.empty() ? name.variable + " unset, " + name.device
                                        : name.variable + "=" + name.value;
  return "Cannot open " + name.com + " (" + what + "): " + reason;
}

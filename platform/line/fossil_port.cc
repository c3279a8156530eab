#include "platform/line/fossil_port.h"

#include <string_view>

namespace {

// A descriptor number: decimal digits only, no sign, small enough for an int.
bool ParseDescriptor(std::string_view text, int& fd) {
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  fd = value;
  return true;
}

}  // namespace

FossilPortName NameFossilPort(const Environment& environment, uint16_t port) {
  FossilPortName name;
  name.com = "COM" + std::to_string(port + 1);
  name.variable = "FOSSIL_" + name.com;
  name.value = environment.Get(name.variable);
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
      name.problem = std::string(number);
      name.problem.insert(0, 1, '"').append("\" is not a descriptor number");
    }
  } else {
    name.kind = FossilPortName::Kind::kDevice;
    name.device = name.value;
  }
  return name;
}

bool FossilPortIsStdio(const Environment& environment, uint16_t port) {
  return NameFossilPort(environment, port).kind == FossilPortName::Kind::kStdio;
}

std::string FossilPortError(const FossilPortName& name, const std::string& reason) {
  std::string what = name.value.empty() ? name.variable + " unset, " + name.device
                                        : name.variable + "=" + name.value;
  return "Cannot open " + name.com + " (" + what + "): " + reason;
}

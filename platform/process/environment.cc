/*
 * Looks variables up with getenv; set but empty reads like unset.
 */
#include "platform/process/environment.h"

#include <cstdlib>

std::string RealEnvironment::Get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? value : "";
}

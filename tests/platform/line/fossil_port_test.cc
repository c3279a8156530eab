#include "platform/line/fossil_port.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_environment.h"

namespace {

using Kind = FossilPortName::Kind;

struct NameCase {
  const char* value;  // FOSSIL_COM<port+1>; nullptr: unset
  uint16_t port;
  Kind kind;
  const char* device;
  int fd;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << (c.value ? c.value : "(unset)"); }

class NameFossilPortTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameFossilPortTest, ReadsTheVariableOfThePort) {
  const NameCase& c = GetParam();
  FakeEnvironment environment;
  std::string variable = "FOSSIL_COM" + std::to_string(c.port + 1);
  if (c.value) environment.values[variable] = c.value;
  environment.values["FOSSIL_COM9"] = "fd:99";  // another port's variable is not read
  FossilPortName name = NameFossilPort(environment, c.port);
  EXPECT_EQ(name.variable, variable);
  EXPECT_EQ(name.kind, c.kind);
  EXPECT_EQ(name.device, c.device);
  EXPECT_EQ(name.fd, c.fd);
  EXPECT_EQ(FossilPortIsStdio(environment, c.port), c.kind == Kind::kStdio);
}

INSTANTIATE_TEST_SUITE_P(Table, NameFossilPortTest,
                         testing::Values(NameCase{nullptr, 0, Kind::kDevice, "/dev/ttyS0", -1},
                                         NameCase{nullptr, 5, Kind::kDevice, "/dev/ttyS5", -1},
                                         NameCase{"", 1, Kind::kDevice, "/dev/ttyS1", -1},
                                         NameCase{"/dev/pts/7", 0, Kind::kDevice, "/dev/pts/7", -1},
                                         NameCase{"fd:0", 0, Kind::kDescriptor, "", 0},
                                         NameCase{"fd:12", 3, Kind::kDescriptor, "", 12},
                                         NameCase{"telnet:5", 0, Kind::kTelnet, "", 5},
                                         NameCase{"stdio", 1, Kind::kStdio, "", -1},
                                         NameCase{"fd:", 0, Kind::kInvalid, "", -1},
                                         NameCase{"fd:-1", 0, Kind::kInvalid, "", -1},
                                         NameCase{"fd:3x", 0, Kind::kInvalid, "", -1},
                                         NameCase{"fd: 3", 0, Kind::kInvalid, "", -1},
                                         NameCase{"telnet:abc", 0, Kind::kInvalid, "", -1},
                                         NameCase{"fd:99999999999", 0, Kind::kInvalid, "", -1}));

TEST(FossilPortErrorTest, NamesTheVariableTheDeviceAndTheReason) {
  FakeEnvironment environment;
  EXPECT_EQ(FossilPortError(NameFossilPort(environment, 0), "No such file or directory"),
            "Cannot open COM1 (FOSSIL_COM1 unset, /dev/ttyS0): No such file or directory");
  environment.values["FOSSIL_COM2"] = "fd:x";
  FossilPortName name = NameFossilPort(environment, 1);
  EXPECT_EQ(FossilPortError(name, name.problem),
            "Cannot open COM2 (FOSSIL_COM2=fd:x): \"x\" is not a descriptor number");
}

}  // namespace

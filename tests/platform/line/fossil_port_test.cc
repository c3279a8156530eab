/*
 * Checks how the text of a FOSSIL_COM variable becomes a FossilPortName, and how that result is
 * worded in an error message. The first table covers device paths, descriptors, telnet descriptors
 * and stdio; the second covers tcp: values and the exact problem reported for each refused one.
 * Both tables put one value in a fake environment, call NameFossilPort and compare the fields. The
 * last test feeds such results to FossilPortError.
 */
#include "platform/line/fossil_port.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_environment.h"
#include "tests/support/case_name.h"

namespace {

using Kind = FossilPortName::Kind;

struct NameCase {
  const char* name;
  const char* value;  // FOSSIL_COM<port+1>; nullptr: unset
  // Counts from zero, while the variable counts from one: port 0 reads FOSSIL_COM1.
  uint16_t port;
  Kind kind;
  // Empty for each kind but kDevice.
  const char* device;
  // -1 when the value names no descriptor; 0 cannot serve for that, as "fd:0" is valid.
  int fd;
};

// The unset cases hold a null pointer, which must not be streamed as a string.
void PrintTo(const NameCase& c, std::ostream* os) { *os << (c.value ? c.value : "(unset)"); }

class NameFossilPortTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameFossilPortTest, ReadsTheVariableOfThePort) {
  const NameCase& c = GetParam();
  FakeEnvironment environment;
  std::string variable = "FOSSIL_COM" + std::to_string(c.port + 1);
  // A null value leaves the variable out altogether, which keeps the unset cases apart from
  // EmptyIsUnset, where it exists but is "".
  if (c.value) environment.values[variable] = c.value;
  environment.values["FOSSIL_COM9"] = "fd:99";  // another port's variable is not read
  FossilPortName name = NameFossilPort(environment, c.port);
  EXPECT_EQ(name.variable, variable);
  EXPECT_EQ(name.kind, c.kind);
  EXPECT_EQ(name.device, c.device);
  EXPECT_EQ(name.fd, c.fd);
  EXPECT_EQ(FossilPortIsStdio(environment, c.port), c.kind == Kind::kStdio);
}

// All the text after "fd:" or "telnet:" must be a number that fits an int, so "fd:3x" and
// "fd:99999999999" are invalid instead of being cut to 3 or wrapped round. A refused value leaves
// fd at -1 and device empty.
INSTANTIATE_TEST_SUITE_P(
    Table, NameFossilPortTest,
    testing::Values(NameCase{"UnsetFirstPort", nullptr, 0, Kind::kDevice, "/dev/ttyS0", -1},
                    NameCase{"UnsetSixthPort", nullptr, 5, Kind::kDevice, "/dev/ttyS5", -1},
                    NameCase{"EmptyIsUnset", "", 1, Kind::kDevice, "/dev/ttyS1", -1},
                    NameCase{"DevicePath", "/dev/pts/7", 0, Kind::kDevice, "/dev/pts/7", -1},
                    NameCase{"DescriptorZero", "fd:0", 0, Kind::kDescriptor, "", 0},
                    NameCase{"DescriptorOnTheFourthPort", "fd:12", 3, Kind::kDescriptor, "", 12},
                    NameCase{"TelnetDescriptor", "telnet:5", 0, Kind::kTelnet, "", 5},
                    NameCase{"Stdio", "stdio", 1, Kind::kStdio, "", -1},
                    NameCase{"DescriptorMissing", "fd:", 0, Kind::kInvalid, "", -1},
                    NameCase{"DescriptorNegative", "fd:-1", 0, Kind::kInvalid, "", -1},
                    NameCase{"DescriptorWithALetter", "fd:3x", 0, Kind::kInvalid, "", -1},
                    NameCase{"DescriptorAfterASpace", "fd: 3", 0, Kind::kInvalid, "", -1},
                    NameCase{"TelnetDescriptorNotANumber", "telnet:abc", 0, Kind::kInvalid, "", -1},
                    NameCase{"DescriptorTooLarge", "fd:99999999999", 0, Kind::kInvalid, "", -1}),
    CaseName());

struct TcpCase {
  const char* name;
  const char* value;
  const char* host;     // "" when the value is refused
  uint16_t tcp_port;    // 0 when the value is refused
  const char* problem;  // why it is refused
};

void PrintTo(const TcpCase& c, std::ostream* os) { *os << c.value; }

class NameTcpPortTest : public testing::TestWithParam<TcpCase> {};

TEST_P(NameTcpPortTest, TakesAHostAndAPortAndNothingElse) {
  const TcpCase& c = GetParam();
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = c.value;
  FossilPortName name = NameFossilPort(environment, 0);
  // The table has no column for the kind: an empty expected host stands for a refused value, so a
  // new refused case must leave host "".
  EXPECT_EQ(name.kind, *c.host ? Kind::kTcp : Kind::kInvalid);
  EXPECT_EQ(name.host, c.host);
  EXPECT_EQ(name.tcp_port, c.tcp_port);
  EXPECT_EQ(name.problem, c.problem);
}

// The port follows the last colon: "::1:23" splits into host "::1" and port "23", and that host is
// refused because IPv6 needs brackets. Brackets are stripped from an accepted host. Ports run from
// 1 to 65535, and "000023" is refused although its value would be in range. A problem quotes the
// whole text when the HOST:PORT shape is missing, otherwise just the part at fault.
INSTANTIATE_TEST_SUITE_P(
    Table, NameTcpPortTest,
    testing::Values(
        TcpCase{"Ipv4Address", "tcp:127.0.0.1:2323", "127.0.0.1", 2323, ""},
        TcpCase{"HostName", "tcp:localhost:1", "localhost", 1, ""},
        TcpCase{"HostNameWithHyphenAndUnderscore", "tcp:bbs-node_2.example.org:65535",
                "bbs-node_2.example.org", 65535, ""},
        TcpCase{"BracketedIpv6", "tcp:[::1]:23", "::1", 23, ""},
        TcpCase{"BracketedIpv6WithZone", "tcp:[fe80::1%eth0]:23", "fe80::1%eth0", 23, ""},
        TcpCase{"NoPort", "tcp:localhost", "", 0, "\"localhost\" is not HOST:PORT"},
        TcpCase{"Empty", "tcp:", "", 0, "\"\" is not HOST:PORT"},
        TcpCase{"NoColonAfterTheBracket", "tcp:[::1]23", "", 0, "\"[::1]23\" is not HOST:PORT"},
        TcpCase{"UnclosedBracket", "tcp:[::1", "", 0, "\"[::1\" is not HOST:PORT"},
        TcpCase{"NoHost", "tcp::23", "", 0, "\"\" is not a host name or address"},
        TcpCase{"UnbracketedIpv6", "tcp:::1:23", "", 0, "\"::1\" is not a host name or address"},
        TcpCase{"SpaceInTheHost", "tcp:a b:23", "", 0, "\"a b\" is not a host name or address"},
        TcpCase{"ShellCharactersInTheHost", "tcp:$(reboot):23", "", 0,
                "\"$(reboot)\" is not a host name or address"},
        TcpCase{"PortZero", "tcp:host:0", "", 0, "\"0\" is not a port number"},
        TcpCase{"PortPast16Bits", "tcp:host:65536", "", 0, "\"65536\" is not a port number"},
        TcpCase{"PortByServiceName", "tcp:host:telnet", "", 0, "\"telnet\" is not a port number"},
        TcpCase{"PortWithASign", "tcp:host:+23", "", 0, "\"+23\" is not a port number"},
        TcpCase{"PortMissing", "tcp:host:", "", 0, "\"\" is not a port number"},
        TcpCase{"PortWithLeadingZeros", "tcp:host:000023", "", 0,
                "\"000023\" is not a port number"}),
    CaseName());

TEST(FossilPortErrorTest, NamesTheVariableTheDeviceAndTheReason) {
  FakeEnvironment environment;
  // With the variable unset, the message shows the device path that was chosen by default; the
  // reason is whatever the caller passes in.
  EXPECT_EQ(FossilPortError(NameFossilPort(environment, 0), "No such file or directory"),
            "Cannot open COM1 (FOSSIL_COM1 unset, /dev/ttyS0): No such file or directory");
  environment.values["FOSSIL_COM2"] = "fd:x";
  FossilPortName name = NameFossilPort(environment, 1);
  // With the variable set, its full value is shown, while the problem passed as the reason quotes
  // only the "x" after the prefix.
  EXPECT_EQ(FossilPortError(name, name.problem),
            "Cannot open COM2 (FOSSIL_COM2=fd:x): \"x\" is not a descriptor number");
}

}  // namespace

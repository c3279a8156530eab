// Where the configuration is looked for, and the environment's switches over its keys.
#include "upload/configuration.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_file_system.h"
#include "upload/archive_checks.h"

namespace {

// The fixture gives the fake disk two directories and no file, and sets no variable, so each test
// adds just the places it wants searched.
class LoadConfigTest : public testing::Test {
 protected:
  LoadConfigTest() {
    disk.AddDir("/etc/tamberlo");
    disk.AddDir("/srv");
  }
  FakeEnvironment environment;
  FakeFileSystem disk;
};

TEST_F(LoadConfigTest, NoFileIsTheDefaults) {
  const LoadedConfig loaded = LoadConfig(environment, disk);
  EXPECT_EQ(loaded.path, "");
  EXPECT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.config.rules.empty, RuleOutcome::kHold);
}

TEST_F(LoadConfigTest, TheVariableThenTheWorkingDirectoryThenEtc) {
  disk.AddFile("/etc/tamberlo/tamberlo.ini", "[rules]\nempty = delete\n");
  EXPECT_EQ(LoadConfig(environment, disk).config.rules.empty, RuleOutcome::kDelete);
  // The file in /etc/tamberlo is still there, so this load shows that the working directory comes
  // before it.
  disk.AddFile("tamberlo.ini", "[rules]\nempty = file\n");
  EXPECT_EQ(LoadConfig(environment, disk).path, "tamberlo.ini");
  EXPECT_EQ(LoadConfig(environment, disk).config.rules.empty, RuleOutcome::kFile);
  // All three places now hold a file, and the one TAMBERLO_CONFIG names wins. Its pattern comes
  // back in the case it was written in.
  disk.AddFile("/srv/node1.ini", "[rules]\nempty = hold\nnames = *.EXE\n");
  environment.values["TAMBERLO_CONFIG"] = "/srv/node1.ini";
  const LoadedConfig loaded = LoadConfig(environment, disk);
  EXPECT_EQ(loaded.path, "/srv/node1.ini");
  EXPECT_EQ(loaded.config.rules.names, std::vector<std::string>{"*.EXE"});
}

TEST_F(LoadConfigTest, ANamedFileThatIsNotThereIsAnError) {
  // The working directory has a file, so the error proves that a missing named file does not fall
  // back to the next place.
  disk.AddFile("tamberlo.ini", "");
  environment.values["TAMBERLO_CONFIG"] = "/srv/gone.ini";
  EXPECT_EQ(LoadConfig(environment, disk).error, "/srv/gone.ini (TAMBERLO_CONFIG): no such file");
}

TEST_F(LoadConfigTest, AnErrorNamesTheFileFound) {
  disk.AddFile("/etc/tamberlo/tamberlo.ini", "[scan]\ntimeout = soon\n");
  EXPECT_EQ(LoadConfig(environment, disk).error,
            "/etc/tamberlo/tamberlo.ini line 2: [scan] timeout: \"soon\" is not a whole number "
            "from 0 on");
}

struct SwitchCase {
  const char* name;
  bool configured;
  const char* value;  // of DIZREAD and ARCTEST; "" unset
  bool on;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, TheEnvironmentWinsWhenSet) {
  FakeEnvironment environment;
  // An empty value in a row leaves both variables out of the environment instead of setting them
  // to an empty text.
  if (*GetParam().value != '\0') {
    environment.values["DIZREAD"] = GetParam().value;
    environment.values["ARCTEST"] = GetParam().value;
  }
  // Both settings start from the same value, so one row checks describe and test together.
  const ArchivesSection configured{GetParam().configured, GetParam().configured};
  const ArchiveSwitches switches = ReadArchiveSwitches(environment, configured);
  EXPECT_EQ(switches.describe, GetParam().on);
  EXPECT_EQ(switches.test, GetParam().on);
}

// With nothing set the configured value stands, on or off. A set variable beats it: off turns true
// to false, while ON and 1 turn false to true.
const SwitchCase kSwitchCases[] = {
    {"UnsetKeepsOn", true, "", true},           {"UnsetKeepsOff", false, "", false},
    {"OffTurnsOff", true, "off", false},        {"OnTurnsOn", false, "ON", true},
    {"AnyOtherValueTurnsOn", false, "1", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SwitchTest, testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

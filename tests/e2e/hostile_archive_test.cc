// The built program on damaged and hostile archives, made here: each is filed, held or
// not as its damage or its size says, with its description as far as the data goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/archive_maker.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/e2e_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kDiz = "Yellow tool\r\nfor sysops\r\n";
const std::string kDescription = "Yellow tool for sysops";

std::string Cut(const std::string& whole, int percent) {
  return whole.substr(0, whole.size() * static_cast<size_t>(percent) / 100);
}

// A stored zip whose member `name` is marked with `method`.
std::string ZipWithMethod(const std::string& data, const std::string& name, char method) {
  std::string zip =
      MakeArchive({{"FILE_ID.DIZ", kDiz}, {name, data}}, "zip", "", "zip:compression=store");
  for (const char* mark : {"PK\x03\x04", "PK\x01\x02"}) {
    const bool local = std::string_view(mark)[2] == '\x03';
    for (size_t at = zip.find(mark); at != std::string::npos; at = zip.find(mark, at + 4))
      if (zip.compare(at + (local ? 30 : 46), name.size(), name) == 0)
        zip[at + (local ? 8 : 10)] = method;
  }
  return zip;
}

struct HostileCase {
  const char* name;
  std::function<std::string()> make;  // the upload's bytes; empty: skip the case
  const char* held_why;               // nullptr: filed sound, not held
  bool described;                     // its FILE_ID.DIZ gives the record's description
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileArchive : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, IsFiledHeldOrNotAsItsBytesSay) {
  if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  const HostileCase& c = GetParam();
  const std::string bytes = c.make();
  if (bytes.empty()) GTEST_SKIP() << "needs Debian's arj and unar installed";
  BoardTree tree;
  WriteFileBytes(tree.upload / "UPLOAD.ARC", bytes);

  const e2e::RunResult run = e2e::Run(e2e::BoardRun(tree));

  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileFlags, c.held_why != nullptr ? 0x03 : 0x01);
  EXPECT_EQ(records[0].Description.str(),
            c.described ? kDescription : e2e::AnswerFor("UPLOAD.ARC"));
  EXPECT_TRUE(fs::exists(tree.files / "UPLOAD.ARC"));
  const std::vector<std::string> log = tree.SysopLogLines();
  const auto held = std::count_if(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with(" - Tamberlo held ");
  });
  EXPECT_EQ(held, c.held_why != nullptr ? 1 : 0);
  if (c.held_why != nullptr) {
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         std::string(" - Tamberlo held \"UPLOAD.ARC\": ") + c.held_why),
              1);
  }
}

std::string SmallTar(const char* filter) {
  return MakeArchive({{"FILE_ID.DIZ", kDiz}, {"TOOL.TXT", WordyText(300'000, 11)}}, "ustar",
                     filter);
}

std::string Arj(int percent) {
  if (!ArjToolsInstalled()) return {};
  return Cut(MakeArj({{"FILE_ID.DIZ", kDiz}, {"TOOL.BIN", UnpackableBytes(60'000, 4)}}), percent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileArchive,
    testing::Values(
        HostileCase{"SoundZip",
                    [] {
                      return MakeArchive({{"FILE_ID.DIZ", kDiz}, {"A.TXT", "a"}});
                    },
                    nullptr, true},
        HostileCase{"TgzCutShort", [] { return Cut(SmallTar("gzip"), 60); },
                    "it failed its archive test", true},
        // Cut inside bzip2's first block, which is decoded whole or not at all.
        HostileCase{"TbzCutShort", [] { return Cut(SmallTar("bzip2"), 50); },
                    "it failed its archive test", false},
        HostileCase{"TxzCutShort", [] { return Cut(SmallTar("xz"), 90); },
                    "it failed its archive test", true},
        // Cut before the first block the decoder fills (64 KiB unpacked): nothing of it
        // can be read.
        HostileCase{"TgzCutInItsFirstBlock", [] { return Cut(SmallTar("gzip"), 10); },
                    "it failed its archive test", false},
        HostileCase{"ArjCutShort", [] { return Arj(70); }, "it failed its archive test", true},
        HostileCase{"ZipWithAMethodNothingUnpacks",
                    [] { return ZipWithMethod(UnpackableBytes(3000, 5), "SONG.WV", 97); }, nullptr,
                    true},
        HostileCase{"ZipOfMoreThan100000Members",
                    [] {
                      std::vector<TestMember> members = {{"FILE_ID.DIZ", kDiz}};
                      for (int i = 0; i < 100'000; ++i) members.push_back({std::to_string(i), ""});
                      return MakeArchive(members);
                    },
                    "it could not be tested: more than 100,000 members", false},
        // A bomb: over a gigabyte of zeros in a few hundred bytes.
        HostileCase{"ZeroBomb",
                    [] {
                      return MakeArchiveWithZeros({{"FILE_ID.DIZ", kDiz}}, "ZEROS.DAT",
                                                  (uint64_t{5} << 30) / 4, "ustar", "zstd");
                    },
                    "it could not be tested: it unpacks to more than 1,000 times its size", false}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace

#include "tests/support/clashing_uploads.h"

#include <gtest/gtest.h>

#include "base/ascii.h"
#include "records/file_list_record.h"
#include "tests/support/e2e_run.h"
#include "upload/filing_fields.h"

namespace e2e {

namespace {

std::string SharedName(int i) { return Cat("SHARED", std::to_string(i), ".ZIP"); }

}  // namespace

void SendClashingUploads(const fs::path& upload, int caller, ClashingUploads* uploads) {
  // Takes this node's number and counts the node in one step: the first gets 0 and leaves nodes at
  // 1.
  size_t n = static_cast<size_t>(uploads->nodes++);
  auto add = [&](const std::string& name, size_t size) {
    std::string origin = Cat("node ", std::to_string(n), " sent ", name);
    std::string contents = origin + "\n";
    // Pads with x to the size wanted; the newline keeps the padding out of the first line.
    contents.resize(size, 'x');
    WriteFileBytes(upload / name, contents);
    uploads->caller_of[origin] = caller;
    return origin;
  };
  for (int i = 0; i < uploads->long_each; ++i) {
    uploads->long_uploads.push_back(
        add(Cat("setup_node", std::to_string(n), "_version", std::to_string(i), ".zip"),
            600 + 130 * static_cast<size_t>(i) + 7 * n));
  }
  // The origins of shared names are not kept in long_uploads, because any node's copy may be the
  // one that is filed.
  for (int i = 0; i < uploads->shared_names; ++i) add(SharedName(i), 900 + 11 * n);
}

std::string FiledLine(const std::string& name, uintmax_t bytes) {
  // Kilobytes are rounded to the nearest: 1535 bytes give 1K and 1536 give 2K.
  return Cat(" - Tamberlo uploaded \"", name, "\" = ", std::to_string((bytes + 512) / 1024), "K");
}

void ExpectClashingUploadsFiled(const BoardTree& board, const ClashingUploads& uploads,
                                const std::vector<std::string>& uploaders,
                                std::multiset<std::string> log_lines, bool alias_lines) {
  // Every record names a file of the area that is the upload it describes, once.
  std::string database = ReadFileBytes(board.Database());
  ASSERT_EQ(database.size() % kFileListRecordSize, 0u);
  std::set<std::string> area_files;
  for (const std::string& name : FilesIn(board.files)) {
    if (name != BoardTree::kDatabaseName) area_files.insert(name);
  }
  std::map<std::string, std::string> origin_of;  // recorded name -> contents' first line
  std::multiset<std::string> expected_lines;
  for (size_t at = 0; at < database.size(); at += kFileListRecordSize) {
    FileListRecord record = RecordAt(database, at / kFileListRecordSize);
    std::string name = record.FileName.str();
    SCOPED_TRACE("record of " + name);
    ASSERT_TRUE(area_files.count(name) == 1) << "names no file of the area";
    EXPECT_TRUE(origin_of.count(name) == 0) << "recorded twice";
    std::string contents = ReadFileBytes(board.files / name);
    std::string origin = contents.substr(0, contents.find('\n'));
    origin_of[name] = origin;
    ASSERT_EQ(uploads.caller_of.count(origin), 1u) << origin;
    EXPECT_EQ(record.Uploader.str(), uploaders[uploads.caller_of.at(origin)]);
    EXPECT_EQ(record.SizeBlocks, (contents.size() + 64) / 128);
    EXPECT_EQ(record.Description.str(), AnswerFor(name));
    expected_lines.insert(FiledLine(name, contents.size()));
    // An upload filed under an alias is named once by the name it was sent under.
    const std::string sent_as = origin.substr(origin.find(" sent ") + 6);
    if (alias_lines && UpperAscii(sent_as) != name) {
      expected_lines.insert(AliasLine(sent_as, name));
    }
  }
  EXPECT_EQ(origin_of.size(), area_files.size()) << "a file of the area has no record";

  // Each long-named upload is in the area, none replaced by another node's; each shared
  // name once, the other nodes' copies deleted as the duplicates they were.
  std::multiset<std::string> filed;
  for (const auto& [name, origin] : origin_of) filed.insert(origin);
  for (const std::string& origin : uploads.long_uploads) {
    EXPECT_EQ(filed.count(origin), 1u) << origin;
  }
  for (int i = 0; i < uploads.shared_names; ++i) {
    std::string name = SharedName(i);
    EXPECT_EQ(area_files.count(name), 1u) << name;
    for (int copy = 1; copy < uploads.nodes; ++copy) {
      expected_lines.insert(" - Tamberlo uploaded a duplicate " + name);
    }
  }
  EXPECT_EQ(origin_of.size(),
            uploads.long_uploads.size() + static_cast<size_t>(uploads.shared_names));

  // The log: a filed line per record (and its host name's line for an alias), a
  // duplicate line per copy deleted, a totals line per node.
  if (!alias_lines) {
    std::erase_if(log_lines, [](const std::string& line) {
      return line.starts_with(" - Tamberlo gave ") && line.find(" the DOS name ") != line.npos;
    });
  }
  int totals = 0;
  for (auto it = log_lines.begin(); it != log_lines.end();) {
    if (it->starts_with(" - Totaling ")) {
      ++totals;
      it = log_lines.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(totals, uploads.nodes);
  EXPECT_EQ(log_lines, expected_lines);
}

}  // namespace e2e

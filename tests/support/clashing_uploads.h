// Uploads that clash when several nodes file into one area at once: long names that all
// begin alike, so each node's scan gives them the same aliases as the others' scans do,
// and plain names that every node sends. Each file's first line says which node sent it
// under what name, so what the area holds afterwards can be traced to its upload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/board_tree.h"

namespace e2e {

struct ClashingUploads {
  int long_each = 0;                           // long names each node sends
  int shared_names = 0;                        // plain names (SHARED<i>.ZIP) every node sends
  int nodes = 0;                               // nodes that have sent theirs
  std::map<std::string, int> caller_of = {};   // contents' first line -> caller
  std::vector<std::string> long_uploads = {};  // the long-named uploads' first lines
};

// Writes the next node's uploads into its upload directory; caller is the node's caller.
void SendClashingUploads(const std::filesystem::path& upload, int caller, ClashingUploads* uploads);

// SYSOP.LOG's line for a file filed with its size in bytes.
std::string FiledLine(const std::string& name, uintmax_t bytes);

// After every node that sent uploads has filed them: every record names a file of the
// area that is the upload it describes, once, with the uploader of its caller (uploaders
// by caller); every file of the area has a record; each long-named upload is filed; each
// shared name once, the other nodes' copies deleted as the duplicates they were; and
// log_lines, SYSOP.LOG's, are a filed line per record, a duplicate line per copy deleted
// and a totals line per node; alias_lines: and the line naming each upload filed under
// an alias by the name it was sent under (false: a run killed after it gave the aliases
// leaves its rerun without those names, and such lines are not looked at).
void ExpectClashingUploadsFiled(const BoardTree& board, const ClashingUploads& uploads,
                                const std::vector<std::string>& uploaders,
                                std::multiset<std::string> log_lines, bool alias_lines = true);

}  // namespace e2e

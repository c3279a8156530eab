// The board's content index for a run that files into one area, and how the run reads an
// upload's identity for it. [index] names the file and the areas it holds; with neither,
// it is CONTENT.IDX beside the area's database, so a board with no configuration matches
// uploads by content within that area at once. A missing or damaged index is built again
// from the areas before the first lookup.
#pragma once

#include <functional>
#include <memory>

#include "config/config.h"
#include "platform/archive/archive_reader.h"
#include "platform/fs/file_system.h"
#include "upload/door_parameters.h"
#include "upload/upload_checks.h"

struct BoardContent {
  std::shared_ptr<void> state;  // the index and what its rebuild reads
  ContentChecks checks;         // on that index; identify reads through the run's reader
};

// Nothing is opened until the first upload's step begins. parameters: the area and its
// database.
BoardContent OpenBoardContent(FileSystem& fs, ArchiveReader& archives, const Config& config,
                              const DoorParameters& parameters);

// How a run gets its content checks; empty: no upload is matched by its content.
using ContentFactory =
    std::function<ContentChecks(const Config& config, const DoorParameters& parameters)>;

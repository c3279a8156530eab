// A file-list record with every field set, for the tests to start from: a new upload of
// John Smith's on 5 April 1992 unless the fields say otherwise.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/file_list_record.h"

struct SampleFields {
  std::string_view name = "FOO.ZIP";
  std::string_view description = "?";
  std::string_view uploader = "John Smith";
  std::string_view date = "04/05/92";
  int16_t day = 2651;
  uint16_t blocks = 1;
  uint16_t tally = 0;
  uint8_t reserved = 0;
  uint8_t flags = kFileFlagBase;
};

FileListRecord SampleRecord(const SampleFields& fields = {});

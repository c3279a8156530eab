// The member listing that the outside lister prints as JSON: each member's name, index,
// kind, size, date, CRC and where its bytes lie, and with a test asked for, its result;
// in the archive's order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LsarMember {
  std::string name;  // as the archive has it; only compared, never a host path
  int64_t index = -1;
  bool directory = false;
  bool link = false;
  bool encrypted = false;
  uint64_t size = 0;         // unpacked
  int64_t modified = 0;      // seconds since 1970 (UTC); 0: not listed
  int arj_method = -1;       // ARJ's packing method (0 stored, 1 to 4); -1: no ARJ member
  bool stored = false;       // packed by no method: its bytes lie in the archive as they are
  int64_t data_offset = -1;  // where its packed bytes start in the archive; -1: not listed
  int64_t data_length = -1;  // how many there are
  bool has_crc32 = false;    // the archive's CRC-32 of it is listed (ARJ, ZIP)
  uint32_t crc32 = 0;
  std::string test_result;  // "ok", "wrong_checksum", "no_checksum", "unpacking_failed"
};

struct LsarListing {
  bool read = false;      // the listing parsed, and holds a list of members
  bool damaged = false;   // it names an error: the members are those listed before it
  bool too_many = false;  // more than max_members: none are kept
  std::vector<LsarMember> members;
};

// "2027-01-02 01:38:43 +0000" as seconds since 1970; 0 when it is no such date.
int64_t LsarDate(std::string_view text);

// At most max_members are kept; a listing with more keeps none and sets too_many.
LsarListing ParseLsarListing(std::string_view json, size_t max_members);

// The member listing that the outside lister prints as JSON: each member's name, index
// and kind, in the archive's order.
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
};

struct LsarListing {
  bool read = false;  // the listing parsed, and names no error
  std::vector<LsarMember> members;
};

// At most max_members are kept; a listing with more is read as failed.
LsarListing ParseLsarListing(std::string_view json, size_t max_members);

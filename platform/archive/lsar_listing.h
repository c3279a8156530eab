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
  bool read = false;      // the listing parsed, and holds a list of members
  bool damaged = false;   // it names an error: the members are those listed before it
  bool too_many = false;  // more than max_members: none are kept
  std::vector<LsarMember> members;
};

// At most max_members are kept; a listing with more keeps none and sets too_many.
LsarListing ParseLsarListing(std::string_view json, size_t max_members);

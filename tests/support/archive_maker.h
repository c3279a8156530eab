// Archives for tests and benchmarks, made by libarchive's writer in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TestMember {
  std::string path;  // as stored; a name ending in "/" is a directory
  std::string data;
};

// format: the writer's names (zip, 7zip, ustar, pax, raw); filter: a compression around
// it (gzip, xz...), or none; options: the writer's, e.g. "zip:compression=store";
// passphrase: for an encrypting option.
std::string MakeArchive(const std::vector<TestMember>& members, std::string_view format = "zip",
                        std::string_view filter = {}, std::string_view options = {},
                        std::string_view passphrase = {});

// The archive of members, then one more member named zeros_path of `zeros` zero bytes,
// written a block at a time (a bomb: far more unpacked than packed).
std::string MakeArchiveWithZeros(const std::vector<TestMember>& members,
                                 const std::string& zeros_path, uint64_t zeros,
                                 std::string_view format, std::string_view filter = {});

// The zip with one byte in the middle of the named member's packed data flipped.
std::string FlipMemberByte(std::string zip, std::string_view member_path);

// Text of words and numbers that packs to about half its size, the same for a seed.
std::string WordyText(size_t size, uint32_t seed);

// ARJ archives for tests, made by Debian's arj (the package arj) in a scratch directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_maker.h"

// arj, lsar and unar are all installed: the ARJ tests run only then.
bool ArjToolsInstalled();

// Every member's modification time, seconds since 1970 (31 March 1992, as archive_maker.h).
inline constexpr int64_t kArjMemberTime = 702'000'000;

// The archive's bytes, its members stored or packed as arj likes, each dated
// kArjMemberTime; empty if arj failed.
// options: arj's own, such as "-m4" for its fastest method.
std::string MakeArj(const std::vector<TestMember>& members,
                    const std::vector<std::string>& options = {});

// Bytes that do not pack, so that arj stores them as they are: the same for a seed.
std::string UnpackableBytes(size_t size, uint32_t seed);

// The archive with one byte flipped in the middle of the stored bytes of `data`.
std::string FlipStoredByte(std::string archive, const std::string& data);

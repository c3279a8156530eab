// ARJ archives for tests, made by Debian's arj (the package arj) in a scratch directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_maker.h"

// arj, lsar and unar are all installed: the ARJ tests run only then.
bool ArjToolsInstalled();

// The archive's bytes, its members stored or packed as arj likes; empty if arj failed.
std::string MakeArj(const std::vector<TestMember>& members);

// Bytes that do not pack, so that arj stores them as they are: the same for a seed.
std::string UnpackableBytes(size_t size, uint32_t seed);

// The archive with one byte flipped in the middle of the stored bytes of `data`.
std::string FlipStoredByte(std::string archive, const std::string& data);

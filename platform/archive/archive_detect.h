// What the archive reader decides from bytes and names alone: whether a file's first
// bytes may begin an archive (so that other uploads cost one short read), and which
// member names describe an archive.
#pragma once

#include <cstddef>
#include <string_view>

// Bytes read from a file's start to recognise an archive: a tar header's length.
inline constexpr size_t kArchiveHeadSize = 512;

// The file's first bytes (up to kArchiveHeadSize) bear the mark of an archive format or
// compression the reader handles, or of a program that may carry one (a self-extracting
// archive). Only a first sieve: the reader's own recognition decides.
bool LooksLikeArchive(std::string_view head);

// The file's first bytes begin a format that libarchive does not read but the outside
// reader does (an ARJ archive's main header).
bool LooksLikeOtherArchive(std::string_view head);

// How well a member's path names the description: 0 FILE_ID.DIZ in the archive's root,
// 1 DESC.SDI there, 2 and 3 the same deeper down; kNoDescription for any other name.
// Names match in any case; "\" separates too, and leading "/" and "./" are ignored.
inline constexpr int kNoDescription = 4;
int DescriptionRank(std::string_view member_path);

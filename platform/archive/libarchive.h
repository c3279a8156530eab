// The part of libarchive the reader uses, loaded the first time an upload reads as an
// archive: a run with no archive to read never maps the library, nor the dozen shared
// objects it pulls in, and the board's updates to the library still reach the program.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

struct LibArchive {
  decltype(&archive_read_new) read_new;
  decltype(&archive_read_free) read_free;
  decltype(&archive_read_open1) read_open1;
  decltype(&archive_read_next_header) read_next_header;
  decltype(&archive_read_data_block) read_data_block;
  decltype(&archive_read_has_encrypted_entries) read_has_encrypted_entries;
  decltype(&archive_read_set_read_callback) read_set_read_callback;
  decltype(&archive_read_set_seek_callback) read_set_seek_callback;
  decltype(&archive_read_set_skip_callback) read_set_skip_callback;
  decltype(&archive_read_set_callback_data) read_set_callback_data;
  decltype(&archive_error_string) error_string;
  decltype(&archive_set_error) set_error;
  decltype(&archive_entry_pathname) entry_pathname;
  decltype(&archive_entry_filetype) entry_filetype;
  decltype(&archive_entry_is_encrypted) entry_is_encrypted;
  decltype(&archive_entry_is_data_encrypted) entry_is_data_encrypted;
  decltype(&archive_entry_mtime) entry_mtime;
  decltype(&archive_entry_mtime_is_set) entry_mtime_is_set;
  decltype(&archive_entry_size) entry_size;
  decltype(&archive_entry_size_is_set) entry_size_is_set;
  // The formats and the filters read, each of which is asked for by name.
  using Support = int (*)(archive*);
  Support formats[7];
  Support filters[8];
};

// The library, loaded on the first call; nullptr when it cannot be, with the reason in
// *why (from then on every call fails the same way without trying again).
const LibArchive* LoadLibArchive(std::string* why = nullptr);

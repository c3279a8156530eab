// An SQLite VFS over the default one, or over the fresh-read one (fresh_read_vfs.h), that
// gathers the writes of a rollback journal (write_gather.h) and makes them before
// anything else is done with that file: a read, its size, a truncation, a sync, its
// close. SQLite writes the database only once the journal's sync is done, so journal
// bytes still gathered when a run is killed are bytes nothing relies on yet.
#pragma once

// The VFS's name for sqlite3_open_v2, registered on the first call of each kind.
// fresh_reads: over FreshReadVfs.
const char* GatheredJournalVfs(bool fresh_reads);

// An SQLite VFS over the default one for an index on a file system not known to be
// local: the database's and the journal's bytes are read past the client's page cache
// (direct I/O on a descriptor of their own, or the cached pages dropped where direct I/O
// is refused), and their sizes asked afresh (a flush, then statx with
// AT_STATX_FORCE_SYNC). A FUSE or network client (GlusterFS's keeps both for a second)
// would otherwise hand SQLite the pages and the size from before another machine's last
// transaction, under the lock that machine has let go.
#pragma once

// The VFS's name for sqlite3_open_v2, registered on the first call.
const char* FreshReadVfs();

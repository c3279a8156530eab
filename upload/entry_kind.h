// What an entry that is no regular file is, in the words SYSOP.LOG and the upload check
// give it.
#pragma once

#include <string_view>

#include "platform/fs/file_system.h"

std::string_view EntryKindText(FsType type);

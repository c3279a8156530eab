// A description as a collection's list gives it, made into a record's one line of code
// page 437: UTF-8 text mapped to the code page (a character it lacks as "?"), any other
// bytes taken as code page 437 already, control codes as spaces, runs of blanks as one,
// cut to the record's 78 characters.
#pragma once

#include <string_view>

#include "base/str.h"

Str<78> CollectionText(std::string_view bytes);

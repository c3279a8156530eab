// The interface alone so far: the store comes next.
#include "platform/index/content_index.h"

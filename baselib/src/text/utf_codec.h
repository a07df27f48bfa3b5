// The UTF-8 / UTF-16 codec the formatter and the string conversions share is
// the platform layer's, so the whole tree decodes the same way.
#pragma once

#include "win32/utf8.h"

// CString: the window layer's text value is the base library's UTF-16 string.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "ui/types.h"

using CString = WSTRING;

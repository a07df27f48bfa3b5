// Reports a failed check under a condition text of its own, for checks whose
// text is not the expression that tests them.
#pragma once

#include "baselib/debugtools/assert.h"

#define OBJSYS_REPORT(text) ::assertion_detail::Failed(__FILE__, __LINE__, text)
#define OBJSYS_REPORT_MSG(text, ...) ::assertion_detail::Failed(__FILE__, __LINE__, text, __VA_ARGS__)

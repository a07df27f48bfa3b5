// How many times this thread called operator new, which the test program
// replaces to count (allocation_count.cpp); -1 where it cannot (sanitizer builds).
#pragma once

long AllocationsOfThisThread();

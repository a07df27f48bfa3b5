// Failed-check reports of the runtime services, routed to the assertion handler.
#pragma once

#include <cstdio>

// Reports a failed check and goes on.
#define RUNTIME_CHECK(cond)                                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
            std::fprintf(stderr, "Assertion failed! %s:%d\nCondition: %s\n", __FILE__, __LINE__, #cond);     \
    } while (0)
// Puts msg on a line of its own between the location and the condition, then goes on like the
// macro above. msg is printed through %s, so it must be a C string, and percent signs in it come
// out as they are. It is evaluated only on failure, cond exactly once. The do-while makes the
// macro a single statement, usable between if and else.
#define RUNTIME_CHECK_MSG(cond, msg)                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
            std::fprintf(stderr, "Assertion failed! %s:%d\n%s\nCondition: %s\n", __FILE__, __LINE__, msg,    \
                         #cond);                                                                             \
    } while (0)

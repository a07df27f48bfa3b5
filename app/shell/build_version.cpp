/*
 * Turns the build's version macros into one constant record, its narrow and wide text joined at
 * compile time.
 */
#include "shell/build_version.h"

#ifndef QUORVEX_VERSION_MAJOR
// Only the major number is tested: a build that defines it must define the other four too.
#define QUORVEX_VERSION_MAJOR 0
#define QUORVEX_VERSION_MINOR 0
#define QUORVEX_VERSION_PATCH 0
#define QUORVEX_BUILD_NUMBER 0
#define QUORVEX_BUILD_BRANCH "local"
#endif

// The second step lets the argument expand first: QUORVEX_STR(QUORVEX_VERSION_MAJOR) gives "0",
// not the macro's name.
#define QUORVEX_STR2(x) #x
#define QUORVEX_STR(x) QUORVEX_STR2(x)
// The u lands on the first literal only; joining the neighbours widens the rest, so u"0" "." "0"
// becomes u"0.0".
#define QUORVEX_WIDE2(x) u##x
#define QUORVEX_WIDE(x) QUORVEX_WIDE2(x)
#define QUORVEX_VERSION_TEXT                                                                                 \
    QUORVEX_STR(QUORVEX_VERSION_MAJOR)                                                                       \
    "." QUORVEX_STR(QUORVEX_VERSION_MINOR) "." QUORVEX_STR(QUORVEX_VERSION_PATCH) "." QUORVEX_STR(           \
        QUORVEX_BUILD_NUMBER)

const BUILD_VERSION& GetBuildVersion()
{
    static const BUILD_VERSION version = {QUORVEX_VERSION_MAJOR, QUORVEX_VERSION_MINOR,
                                          QUORVEX_VERSION_PATCH, QUORVEX_BUILD_NUMBER,
                                          QUORVEX_VERSION_TEXT,  QUORVEX_WIDE(QUORVEX_VERSION_TEXT),
                                          QUORVEX_BUILD_BRANCH};
    return version;
}

// The build's version record: the numbers come from the build settings.
#pragma once

#include <cstdint>
#include <string>

struct BUILD_VERSION
{
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    uint32_t build;
    const char* text; // "major.minor.patch.build"
    const char16_t* wideText;
    const char* branch;
};

const BUILD_VERSION& GetBuildVersion();

/*
 * Checks the lookup of an exported factory function by module and name, and the global object
 * server that shares one object between its holders. LoggerFactory below is the export both are to
 * find, and its call counter shows how often the object was really made.
 */
#include <gtest/gtest.h>

#include "baselib/debugtools/assert.h"
#include "baselib/registration/rk_global_object_server.h"

namespace
{
int g_logger = 0;
int g_factoryCalls = 0;
} // namespace

// The program's own export, as the module exports it.
extern "C" void* LoggerFactory()
{
    ++g_factoryCalls;
    return &g_logger;
}

TEST(ModuleLoader, LibraryWithoutTheNameGivesNull)
{
    MODULE_LOADER loader;
    // This library loads but lacks the name, while the next one cannot be loaded. Both cases give
    // null.
    EXPECT_EQ(loader.GetObject(u"libm.so.6", "LoggerFactory"), nullptr);
    EXPECT_EQ(loader.GetObject(u"no-such-library.so", "LoggerFactory"), nullptr);
    EXPECT_FALSE(loader.ReleaseObject(&g_logger));
}

TEST(ModuleLoader, ProgramsOwnExportIsFoundAndNotUnloaded)
{
    MODULE_LOADER loader;
    // A null module name searches the running program itself.
    EXPECT_EQ(loader.GetObject(nullptr, "LoggerFactory"), &g_logger);
    // Not from a library the loader loaded.
    EXPECT_FALSE(loader.ReleaseObject(&g_logger));
}

TEST(GlobalObjectServer, SharesOneObjectByCount)
{
    g_factoryCalls = 0;
    RK_GLOBAL_OBJECT_SERVER::Acquire();
    // Only raises the count; the factory is not called again.
    RK_GLOBAL_OBJECT_SERVER::Acquire();
    EXPECT_EQ(RK_GLOBAL_OBJECT_SERVER::Get(), &g_logger);
    EXPECT_EQ(g_factoryCalls, 1);
    RK_GLOBAL_OBJECT_SERVER::Release();
    // One of two holders is left, so the object stays.
    EXPECT_EQ(RK_GLOBAL_OBJECT_SERVER::Get(), &g_logger);
    RK_GLOBAL_OBJECT_SERVER::Release();
    ASSERTION_CAPTURE capture;
    // The last Release dropped the object, so Get reports an assertion and gives null.
    EXPECT_EQ(RK_GLOBAL_OBJECT_SERVER::Get(), nullptr);
    EXPECT_EQ(capture.Count(), 1u);
}

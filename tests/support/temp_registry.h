#pragma once
// A registry store of the test's own: a temporary per-user database and a
// machine seed written by the test.
#include "win32/registry_store.h"
#include "win32/winreg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

class TempRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quorvex-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ::setenv("QUORVEX_REGISTRY_FILE", UserFile().c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (m_dir + "/machine.txt").c_str(), 1);
        WriteMachineSeed("");
        win32::RegistryStoreReopen();
    }
    void TearDown() override
    {
        win32::RegistryStoreReopen();
        std::string command = "rm -rf '" + m_dir + "'";
        (void)std::system(command.c_str());
    }
    std::string UserFile() const { return m_dir + "/user.sqlite3"; }
    const std::string& Dir() const { return m_dir; }
    void WriteMachineSeed(const std::string& text)
    {
        std::ofstream(m_dir + "/machine.txt") << text;
        win32::RegistryStoreReopen();
    }

private:
    std::string m_dir;
};

#pragma once
// A registry store of the test's own: a temporary per-user database and a
// machine seed written by the test, in a temporary folder removed afterwards.
#include "temp_dir.h"
#include "win32/registry_store.h"
#include "win32/winreg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

class TempRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QUORVEX_REGISTRY_FILE", UserFile().c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (m_dir / "machine.txt").c_str(), 1);
        WriteMachineSeed("");
        win32::RegistryStoreReopen();
    }
    // The store lets go of its files before the folder goes.
    void TearDown() override { win32::RegistryStoreReopen(); }
    std::string UserFile() const { return (m_dir / "user.sqlite3").string(); }
    std::string Dir() const { return m_dir.String(); }
    void WriteMachineSeed(const std::string& text)
    {
        std::ofstream(m_dir / "machine.txt", std::ios::binary) << text;
        win32::RegistryStoreReopen();
    }

private:
    TempDir m_dir{"quorvex-registry"};
};

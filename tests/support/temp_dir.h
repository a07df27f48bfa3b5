#pragma once
// A temporary folder of the test's own, under the system's temporary folder
// (so TMPDIR holds), removed with everything in it when the holder goes.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>

class TempDir
{
public:
    // Makes "<temp>/<prefix>-<pid>-<random>"; throws when no fresh folder can be made.
    explicit TempDir(const std::string& prefix = "quorvex")
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            std::filesystem::path candidate =
                base / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 100000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
            {
                m_path = candidate;
                return;
            }
        }
        throw std::runtime_error("cannot make a temporary folder under " + base.string());
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string String() const { return m_path.string(); }
    // A path inside the folder (nothing is made).
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

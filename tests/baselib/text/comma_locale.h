// A numeric locale whose decimal point is a comma, for the tests that check
// that formatting and parsing never follow the process locale. Few machines
// have such a locale installed, so the test builds one with localedef in a
// folder of its own and points glibc at it (LOCPATH is read when a locale is
// loaded).
#pragma once

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class COMMA_LOCALE
{
public:
    // Switches LC_NUMERIC to the comma locale until destruction. Available()
    // is false when this machine cannot build locales (no localedef or no
    // character maps); the locale is then left as it was.
    COMMA_LOCALE()
    {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        mSaved = previous ? previous : "C";
        if (Build())
            mAvailable = std::setlocale(LC_NUMERIC, kName) != nullptr;
    }
    ~COMMA_LOCALE()
    {
        std::setlocale(LC_NUMERIC, mSaved.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    }
    COMMA_LOCALE(const COMMA_LOCALE&) = delete;
    COMMA_LOCALE& operator=(const COMMA_LOCALE&) = delete;

    bool Available() const { return mAvailable; }

private:
    static constexpr const char* kName = "xx_COMMA.UTF-8";

    static std::filesystem::path Folder()
    {
        return std::filesystem::temp_directory_path() / ("quorvex_locale_" + std::to_string(::getpid()));
    }

    // Runs a program found on PATH with its output dropped; false when it
    // cannot be started. The arguments go to it as they are, through no shell.
    static bool RunQuietly(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t child = 0;
        const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            return false;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0)
            if (errno != EINTR)
                return false;
        return true;
    }

    static bool Build()
    {
        const std::filesystem::path folder = Folder();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return false;
        const std::filesystem::path source = folder / "comma.src";
        std::ofstream(source) << "LC_NUMERIC\n"
                                 "decimal_point \"<U002C>\"\n"
                                 "thousands_sep \"<U002E>\"\n"
                                 "grouping 3;3\n"
                                 "END LC_NUMERIC\n";
        // -c: the categories left out only give warnings (exit status 1), so
        // success is the compiled category being there.
        if (!RunQuietly(
                {"localedef", "-c", "-f", "UTF-8", "-i", source.string(), (folder / kName).string()}) ||
            !std::filesystem::exists(folder / kName / "LC_NUMERIC"))
            return false;
        return ::setenv("LOCPATH", folder.c_str(), 1) == 0;
    }

    std::string mSaved;
    bool mAvailable = false;
};

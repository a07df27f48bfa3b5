#pragma once
// A log sink that keeps every line the logger writes, for tests that look for
// a message. The lines are kept once per program, whatever the sink's name.
#include <mutex>
#include <string>
#include <vector>

#include "baselib/debugtools/debug_logger.h"

class LOG_LINES : public DEBUG_LOG_SINK
{
public:
    explicit LOG_LINES(const char* name) : mName(name) {}
    void Write(const LOG_RECORD& record) override
    {
        std::lock_guard<std::mutex> lock(Lock());
        Lines().push_back(record.text);
    }
    const char* GetName() const override { return mName; }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // The lines that hold part.
    static int Count(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(Lock());
        int n = 0;
        for (const std::string& line : Lines())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    const char* mName;
};

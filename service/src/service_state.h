// What the service's thread and its owner share: the folders it serves, the
// made language list and the test hooks.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

struct AccountState;

struct ServiceState
{
    // Fixed before the thread starts.
    QString dataRoot; // canonical
    QString langRoot; // canonical, empty when there is none
    // Where what the service changes is kept between runs (account state, the
    // upload box); empty: in memory only, the box under dataRoot.
    QString stateRoot;
    QSet<QString> langFiles;
    QByteArray languagesDocument;
    QByteArray languagesTag;

    // Test hooks and the log, under the lock.
    mutable std::mutex lock;
    bool corrupt = false;
    int cutCount = 0;
    int64_t cutAfter = 0;
    int switchCount = 0;
    int64_t switchFrom = 0;
    int64_t rateLimit = 0;
    QStringList log;
    std::shared_ptr<AccountState> account; // made at the first account request

    int64_t RateLimit() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return rateLimit;
    }
};

// The install jobs on the install thread: downloads, writes, removals.
#include "install_manager.h"

namespace fs = std::filesystem;

namespace backend_detail::installing
{

ZEVSTATUS INSTALL_MANAGER::RunSystemUpdate()
{
    PLANNED step;
    std::string root, discRoot;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mCollection || !mCollection->catalogue.systemUpdate)
            return WithMessage(ZEVSTATUS_CONTENT_ENOT_FOUND, "no system update on offer");
        const SYSTEM_UPDATE& update = *mCollection->catalogue.systemUpdate;
        root = mCollection->root;
        discRoot = mCollection->discRoot;
        bool found = false;
        for (size_t i = 0; i < mCollection->items.size() && !found; ++i)
        {
            const ITEM_INFO& info = mCollection->info[i];
            if (info.id != update.package || info.package == nullptr)
                continue;
            for (const CATALOGUE_VERSION& version : info.package->versions)
            {
                if (version.version != update.version)
                    continue;
                step.id = info.id;
                step.name = mCollection->items[i]->name;
                step.key = VersionKey(info.id, version.version);
                step.version = version;
                step.hadObject = info.onDevice;
                step.oldFiles = info.DeviceFiles();
                step.oldSize = info.deviceSize;
                found = true;
            }
        }
        if (!found)
            return WithMessage(ZEVSTATUS_CONTENT_ENOT_FOUND,
                               "the system update's package is not offered");
    }
    mOverallDone = 0;
    mOverallTotal = step.version.size * 2;
    RecoverLocked();
    return Install(step, root, discRoot);
}

void INSTALL_MANAGER::WaitWhilePaused()
{
    std::unique_lock<std::mutex> lock(mPauseLock);
    mPauseChanged.wait(lock, [this] { return !mPause || mCancel; });
}

void INSTALL_MANAGER::Report(const PLANNED& step, uint32_t target, uint32_t code, const ZEVSTATUS& status, uint64_t done,
            uint64_t total)
{
    if (mSystemMode)
        return; // the system-files update reports through its own events
    if (mDeviceLost)
        return; // the pages report the loss themselves; what failed after it says nothing more
    INSTALL_STEP_REPORT report;
    report.handle = step.key;
    report.targetKind = target;
    report.stepCode = code;
    report.status = status;
    report.current = UINT64_PAIR::From(done);
    report.total = UINT64_PAIR::From(total);
    report.name = WSTRING(step.name.c_str());
    ZEVR_FireEvent(nullptr, ZEV_EVENT_INSTALL_ERROR, intptr_t(&report), nullptr);
}

void INSTALL_MANAGER::Progress(ZEVEventType id, const PLANNED& step, const char16_t* operation, const std::string& file,
              uint64_t done, uint64_t itemTotal)
{
    DATA_PROGRESS progress;
    progress.id = step.key;
    progress.curr_completed = UINT64_PAIR::From(done);
    progress.itemTotal = UINT64_PAIR::From(itemTotal);
    progress.overallDone = UINT64_PAIR::From(mOverallDone + done);
    progress.overallTotal = UINT64_PAIR::From(mOverallTotal);
    progress.SetOperationText(operation);
    std::u16string name = U16(file);
    progress.SetFileName(name.c_str());
    ZEVR_FireEvent2(nullptr, mSystemMode ? ZEV_EVENT_ROOTSW_PROGRESS : id, intptr_t(step.key),
                    uintptr_t(&progress));
}

ZEVSTATUS INSTALL_MANAGER::Run(const std::vector<PLANNED>& plan, const std::string& root, const std::string& discRoot,
              bool transferRemoved, uint64_t total)
{
    mOverallDone = 0;
    mOverallTotal = total;
    if (root.empty())
        return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    RecoverLocked();
    ZEVSTATUS final = ZEVSTATUS_TRANSFER_SUCCESS;
    for (const PLANNED& step : plan)
    {
        if (mCancel)
            return ZEVSTATUS_TRANSFER_EUSER_INTERRUPT;
        WaitWhilePaused();
        ZEVSTATUS status =
            step.remove ? Remove(step, root, transferRemoved) : Install(step, root, discRoot);
        if (status == ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT))
            return status;
        if (status.Failed())
            final = status;
    }
    return final;
}

ZEVSTATUS INSTALL_MANAGER::Fetch(const PLANNED& step, const std::string& discRoot, const std::string& deviceRoot,
                std::map<std::string, std::string>& onDevice)
{
    if (!mSystemMode)
        ZEVR_FireEvent(nullptr, ZEV_EVENT_DOWNLOAD_STARTED, intptr_t(step.key), nullptr);
    SERVICE_CLIENT& client = SERVICE_CLIENT::Instance();
    const TREE_WRITER cache = Cache();
    const TREE_WRITER device(deviceRoot);
    const bool discard = DiscardCache();
    uint64_t base = 0;
    for (const CATALOGUE_FILE& file : step.version.files)
    {
        const std::string name = CacheName(step.id, step.version.version, file.path);
        std::string cached = cache.PathOf(name);
        std::string part = cache.PartOf(name);
        if (std::string why = cache.MakeFolders(name); !why.empty())
            return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        if (::access(cached.c_str(), F_OK) == 0 && Sha256OfFile(cached) == file.sha256)
        {
            base += file.size;
            continue;
        }
        ZEVSTATUS status = ZEVSTATUS_TRANSFER_SUCCESS;
        std::string streamedSha;
        bool direct = false; // downloaded into the device's part alone
        bool toDevice = false;
        if (!discRoot.empty())
        {
            std::string source =
                discRoot + "/packages/" + step.id + "/" + step.version.version + "/" + file.path;
            if (!cache.CopyIn(source, name, true, &mCancel,
                              [&](uint64_t done) {
                                  Progress(ZEV_EVENT_DOWNLOAD_PROGRESS, step, u"Downloading", part, done,
                                           file.size);
                              },
                              true)
                     .empty())
                status = mCancel ? ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT)
                                 : WithMessage(ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND, source);
        }
        else
        {
            std::string url;
            status = client.Resolve(file.url, url);
            std::atomic<bool> stop{false};
            DOWNLOAD_JOB job;
            job.url = url;
            job.partPath = part;
            job.expectedSize = file.size;
            job.cancel = &stop;
            job.sha256 = &streamedSha;
            toDevice = !deviceRoot.empty() && device.MakeFolders(file.path).empty();
            if (toDevice)
            {
                device.RemovePart(file.path); // made anew: never through a link
                direct = discard;
                (direct ? job.partPath : job.copyPath) = device.PartOf(file.path);
            }
            job.progress = [&](uint64_t done)
            {
                stop = mCancel || mPause;
                Progress(ZEV_EVENT_DOWNLOAD_PROGRESS, step, u"Downloading", part, done, file.size);
            };
            while (status.Succeeded())
            {
                stop = mCancel || mPause;
                status = client.Download(job);
                if (status == ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT) && mPause && !mCancel)
                {
                    // A pause ends the request; the part resumes afterwards.
                    WaitWhilePaused();
                    status = ZEVSTATUS_TRANSFER_SUCCESS;
                    continue;
                }
                break;
            }
        }
        if (mCancel)
            status = ZEVSTATUS_TRANSFER_EUSER_INTERRUPT;
        // The device's part is written as the bytes come: a write of it that
        // failed (a full card) is the device's step, not the download's.
        const std::string failedOn = status.Failed() ? U16ToUtf8(status.message.c_str()) : std::string();
        if (toDevice && !failedOn.empty() && failedOn == "write failed on " + device.PartOf(file.path))
            Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, status, 0, step.version.size);
        else
            Report(step, INSTALL_TARGET_PC, INSTALL_STEP_DOWNLOAD, status, base + file.size,
                   step.version.size);
        if (!status.Succeeded())
            return status;
        // Only bytes whose sum on the disk matches are kept (the streamed sum
        // restarts with the part); a wrong part is removed, the next try starts afresh.
        bool mismatch = streamedSha.empty() || streamedSha != file.sha256;
        std::string why;
        if (direct && mismatch)
            device.RemovePart(file.path);
        else if (!direct)
            why = cache.PlaceVerified(name, file.sha256, streamedSha, &mismatch);
        if (mismatch || !why.empty())
        {
            if (!mismatch)
                return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
            ZEVSTATUS bad =
                WithMessage(kStatusChecksumFailed, "checksum of " + file.path + " does not match");
            Report(step, INSTALL_TARGET_PC, INSTALL_STEP_VERIFY, bad, 0, file.size);
            return bad;
        }
        if (toDevice)
            onDevice[file.path] = streamedSha;
        base += file.size;
    }
    Report(step, INSTALL_TARGET_PC, INSTALL_STEP_VERIFY, ZEVSTATUS_TRANSFER_SUCCESS, step.version.size,
           step.version.size);
    return ZEVSTATUS_TRANSFER_SUCCESS;
}

ZEVSTATUS INSTALL_MANAGER::Install(const PLANNED& step, const std::string& root, const std::string& discRoot)
{
    // Other objects' files are never overwritten. The listing gives each
    // object with its files; an object file unchanged since the last step is
    // not opened again.
    std::string clashPath, clashOwner;
    std::set<std::string> mine(step.oldFiles.begin(), step.oldFiles.end());
    std::vector<std::shared_ptr<CONTENT_OBJECT>> others;
    {
        std::lock_guard<std::mutex> lock(mClashLock);
        mClashCache.quiet = true; // the device's own listing logs what it refuses
        others = ReadContentObjects(root, &mClashCache);
    }
    for (const auto& object : others)
    {
        if (object->id == step.id)
            continue;
        for (const std::string& path : object->files)
        {
            for (const CATALOGUE_FILE& file : step.version.files)
            {
                if (file.path == path && mine.count(path) == 0 && clashPath.empty())
                {
                    clashPath = path;
                    clashOwner = object->id;
                }
            }
        }
    }
    JOURNAL_ENTRY entry;
    entry.state = JOURNAL_ENTRY::WRITING;
    entry.id = step.id;
    std::set<std::string> fresh;
    for (const CATALOGUE_FILE& file : step.version.files)
    {
        entry.newFiles.push_back(file.path);
        fresh.insert(file.path);
    }
    for (const std::string& path : step.oldFiles)
    {
        if (fresh.count(path) == 0)
            entry.oldFiles.push_back(path);
    }
    // Nothing is written through a link or out of the device: refused before any download.
    const TREE_WRITER device(root);
    if (DevicePresent(root))
    {
        std::vector<std::string> paths = entry.newFiles;
        paths.push_back("content/" + step.id + ".object");
        for (const std::string& path : paths)
        {
            if (std::string why = device.Check(path); !why.empty())
            {
                ZEVSTATUS refused = WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
                Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, refused, 0,
                       step.version.size);
                return refused;
            }
        }
    }
    INSTALL_JOURNAL journal = Journal();
    // The downloads write the device's parts as they come (no pass over the
    // bytes of their own), so the journal says so first; a kill or a failure
    // undoes them.
    bool mirror = clashPath.empty() && journal.Save(root, {entry});
    // The sum of each device part's bytes, checked before anything is placed.
    std::map<std::string, std::string> sums;
    ZEVSTATUS status = Fetch(step, discRoot, mirror ? root : std::string(), sums);
    if (!status.Succeeded() && mirror)
        Undo(root, entry, journal); // the device's parts go, the old object stays
    if (!mSystemMode)
        ZEVR_FireEvent2(nullptr, ZEV_EVENT_DOWNLOAD_FINISHED, intptr_t(status.code), step.key);
    if (!status.Succeeded())
        return status;
    mOverallDone += step.version.size;
    if (!clashPath.empty())
    {
        ZEVSTATUS clash =
            WithMessage(ZEVSTATUS_TRANSFER_RELATED_FAILED, clashPath + " belongs to " + clashOwner);
        Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, clash, 0, step.version.size);
        return clash;
    }
    if (!mirror && !journal.Save(root, {entry}))
        return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                           "the install journal cannot be written");
    uint64_t written = 0;
    ZEVSTATUS result = ZEVSTATUS_TRANSFER_SUCCESS;
    for (const CATALOGUE_FILE& file : step.version.files)
    {
        // A device that went away gets nothing written where it was (its root is never made).
        std::string why = device.MakeFolders(file.path);
        if (why.empty() && sums.count(file.path) != 0)
        {
            // Written with the download: only flushed here, once.
            if (!FlushFile(device.PartOf(file.path)))
                why = "cannot write " + file.path;
            Progress(ZEV_EVENT_INSTALL_PROGRESS, step, u"Installing", file.path, file.size, file.size);
        }
        else if (why.empty())
        {
            why = device.CopyIn(
                CachePath(step.id, step.version.version, file.path), file.path, true, &mCancel,
                [&](uint64_t done) {
                    Progress(ZEV_EVENT_INSTALL_PROGRESS, step, u"Installing", file.path, done, file.size);
                },
                true);
            // A copy's bytes are summed where they landed, before anything is placed.
            if (why.empty() && (sums[file.path] = Sha256OfFile(device.PartOf(file.path))) != file.sha256)
                why = "the checksum of " + file.path + " does not match";
        }
        std::error_code error;
        if (why.empty() && fs::file_size(device.PartOf(file.path), error) != file.size)
            why = "cannot write " + file.path;
        if (!why.empty())
        {
            result = mCancel ? ZEVSTATUS(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT)
                             : WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
            break;
        }
        written += file.size;
        mOverallDone += file.size;
    }
    if (result.Succeeded())
    {
        if (std::string why = device.WritePart("content/" + step.id + ".object", ObjectText(step.version));
            !why.empty())
            result = WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
    }
    if (!result.Succeeded())
    {
        Undo(root, entry, journal); // the parts go, the old object stays as it was
        Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, result, written, step.version.size);
        return result;
    }
    entry.state = JOURNAL_ENTRY::PLACING;
    if (!journal.Save(root, {entry}))
    {
        RecoverDevice(root, {JOURNAL_ENTRY{JOURNAL_ENTRY::WRITING, step.id, {}, {}}}, false);
        journal.Clear();
        return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                           "the install journal cannot be written");
    }
    // Each file goes in place only as the bytes it was summed by; then the
    // object, then the old files go. A step cut short keeps its journal,
    // which finishes it on the device's return or the next install.
    std::string changed; // a part whose bytes are no longer those summed (and removed)
    for (const CATALOGUE_FILE& file : step.version.files)
    {
        bool mismatch = false;
        if (std::string why = device.PlaceVerified(file.path, file.sha256, sums[file.path], &mismatch);
            !why.empty())
        {
            DebugLog({"backend", 1, __FILE__}, "placing %s: %s", file.path.c_str(), why.c_str());
            if (mismatch && changed.empty())
                changed = why;
        }
    }
    // Tries a failed rename once more, places the object, then removes the old files.
    const bool whole = RecoverDevice(root, {entry}, false);
    if (!DevicePresent(root))
    {
        // Gone while placing: the journal finishes the placing on the device's return.
        return WithMessage(ZEVSTATUS_DEVICE_ENOT_CONNECTED, root);
    }
    if (!whole || !changed.empty())
    {
        // A file that would not go in place keeps the journal for another try
        // (the device's return, the next install).
        if (whole)
            journal.Clear();
        ZEVSTATUS failed = WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                                       whole ? changed : "cannot put " + step.id + " in place");
        Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_DEVICE_SAVE, failed, written, step.version.size);
        return failed;
    }
    journal.Clear();
    Report(step, step.hadObject ? INSTALL_TARGET_OVERWRITE : INSTALL_TARGET_DEVICE,
           INSTALL_STEP_DEVICE_SAVE, ZEVSTATUS_TRANSFER_SUCCESS, written, step.version.size);
    NotePlaced(root, step);
    if (!mSystemMode)
        ZEVR_FireEvent2(nullptr, ZEV_EVENT_INSTALL_FINISHED_STEP,
                        intptr_t(ZEVSTATUS_TRANSFER_SUCCESS.code), step.key);
    // The cache copy has served; the cache keeps only what is still to install.
    for (const CATALOGUE_FILE& file : step.version.files)
        RemoveFileAndEmptyParents(WorkingDirUtf8(),
                                  "downloads/" + step.id + "/" + step.version.version + "/" + file.path);
    return ZEVSTATUS_TRANSFER_SUCCESS;
}

bool INSTALL_MANAGER::DevicePresent(const std::string& root)
{
    return ::access((root + "/" + kDescriptorFile).c_str(), F_OK) == 0;
}

void INSTALL_MANAGER::Undo(const std::string& root, const JOURNAL_ENTRY& entry, INSTALL_JOURNAL& journal)
{
    if (mDeviceLost || !DevicePresent(root))
        return;
    RecoverDevice(root, {entry}, false);
    journal.Clear();
}

ZEVSTATUS INSTALL_MANAGER::Remove(const PLANNED& step, const std::string& root, bool transferRemoved)
{
    std::string object = root + "/content/" + step.id + ".object";
    if (transferRemoved)
    {
        uint64_t storeFree = 0, storeTotal = 0;
        ZEVR_GetStoreSpace(storeFree, storeTotal);
        if (storeFree < step.oldSize)
        {
            // Not enough room to keep it: it stays on the device.
            ZEVR_FireEvent(nullptr, ZEV_EVENT_TRANSFER_SPACE_WARNING,
                           intptr_t(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE.code), nullptr);
            Report(step, INSTALL_TARGET_PC, INSTALL_STEP_PC_SAVE,
                   ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE, 0, step.oldSize);
            return ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE;
        }
        ZEVSTATUS kept = KeepInStore(step, root);
        Report(step, INSTALL_TARGET_PC, INSTALL_STEP_PC_SAVE, kept, kept.Succeeded() ? step.oldSize : 0,
               step.oldSize);
        if (!kept.Succeeded())
            return kept;
    }
    JOURNAL_ENTRY entry{JOURNAL_ENTRY::REMOVING, step.id, {}, step.oldFiles};
    INSTALL_JOURNAL journal = Journal();
    if (!journal.Save(root, {entry}))
        return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                           "the install journal cannot be written");
    // The object goes first, so nothing half-removed is listed.
    std::string failed = ::unlink(object.c_str()) == 0 || errno == ENOENT ? std::string() : object;
    for (const std::string& path : step.oldFiles)
    {
        Progress(ZEV_EVENT_DELETE_PROGRESS, step, u"Deleting", path, 0, 1);
        RemoveFileAndEmptyParents(root, path);
        if (failed.empty() && !FileRemoved(root, path))
            failed = root + "/" + path;
    }
    // A device that went away meanwhile has its removal finished on its return.
    if (!DevicePresent(root))
        return WithMessage(ZEVSTATUS_DEVICE_ENOT_CONNECTED, root);
    // A file that would not go keeps the journal, which finishes the removal
    // on the device's return or at the next install.
    if (failed.empty())
        journal.Clear();
    ZEVSTATUS status = failed.empty() ? ZEVSTATUS(ZEVSTATUS_TRANSFER_SUCCESS)
                                      : WithMessage(ZEVSTATUS_TRANSFER_ERROR, "cannot remove " + failed);
    Report(step, INSTALL_TARGET_DEVICE, INSTALL_STEP_REMOVE, status, step.oldSize, step.oldSize);
    return status;
}

ZEVSTATUS INSTALL_MANAGER::KeepInStore(const PLANNED& step, const std::string& root)
{
    std::error_code error;
    fs::create_directories(WorkingDirUtf8() + "/store", error);
    const TREE_WRITER store(WorkingDirUtf8() + "/store");
    for (const std::string& path : step.oldFiles)
    {
        if (::access((root + "/" + path).c_str(), F_OK) != 0)
            continue;
        std::string why = store.CopyIn(root + "/" + path, path, true, nullptr, nullptr, true);
        if (why.empty())
            why = store.Place(path);
        if (!why.empty())
        {
            store.RemovePart(path);
            return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        }
    }
    std::optional<std::string> text = ReadWholeFile(root + "/content/" + step.id + ".object", 64 * 1024);
    if (!text)
        return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "store object " + step.id);
    if (std::string why = store.WriteWhole("content/" + step.id + ".object", *text); !why.empty())
        return WithMessage(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
    return ZEVSTATUS_TRANSFER_SUCCESS;
}

} // namespace backend_detail::installing

// The folders the device benchmarks start the back end on: a runtime folder
// whose configuration names one device folder of n content objects (four
// kinds, one small file each) and an empty mount table.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <stdlib.h>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"

inline void MakeBenchDevice(const std::string& dir, int objects)
{
    std::filesystem::create_directories(dir + "/runtime/config");
    std::filesystem::create_directories(dir + "/device/content");
    std::filesystem::create_directories(dir + "/device/data");
    std::ofstream(dir + "/runtime/config/backend.cfg")
        << "[devices]\nfolder_1 = \"" << dir << "/device\"\nmount_table = \"" << dir << "/mounts\"\n";
    std::ofstream(dir + "/mounts") << "";
    std::ofstream(dir + "/device/quorvex_device.txt")
        << "format = 1\nswid = BENCH-" << objects << "\ndisplay_name = Bench device\n";
    static const char* kTypes[] = {"x-map/map", "x-poi/poi", "x-guidance-voice/guidance-voice",
                                   "x-speedcam/speedcam"};
    for (int i = 0; i < objects; ++i)
    {
        std::string id = "object_" + std::to_string(i);
        std::ofstream(dir + "/device/content/" + id + ".object")
            << "format = 1\ntype = " << kTypes[i % 4] << "\nname = Object " << i
            << "\ncountry = EU\nversion = 2026.Q1\nfiles = data/" << id << ".bin\n";
        std::ofstream(dir + "/device/data/" + id + ".bin") << "payload";
    }
    // The content of a real device was written long before it is read: the
    // listing trusts time stamps only once they are a few seconds old.
    std::this_thread::sleep_for(std::chrono::seconds(4));
}

// Starts the back end on the folders MakeBenchDevice made in dir.
inline void StartBenchBackend(const std::string& dir)
{
    ::setenv("QUORVEX_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    ZEVR_LoadConfig();
    ZEVR_Initialize(u"bench");
    ZEVR_RestartDeviceManager();
    ZEVR_RescanDevices();
}

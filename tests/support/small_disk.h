#pragma once
// A directory on a small file system of its own (tmpfs), to meet the faults
// of a school machine for real: a disk that fills up, a folder mounted
// read-only. Mounting needs root; Available() says whether it worked, and a
// test without it skips.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kvelta::testing {

class TSmallDisk {
public:
    explicit TSmallDisk(const std::string& name, bool readOnly = false,
                        const char* size = "size=1m") {
        dir_ = std::filesystem::temp_directory_path() /
               ("kvelta_disk_" + std::to_string(::getpid()) + "_" + name);
        std::error_code error;
        std::filesystem::create_directories(dir_, error);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, size) == 0;
    }
    ~TSmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Available() const { return mounted_; }
    const std::filesystem::path& Dir() const { return dir_; }

    // Takes whatever room is left, so that the next write that needs more finds none.
    void Fill() const {
        std::ofstream out(dir_ / "filler", std::ios::binary | std::ios::app);
        const std::vector<char> block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

private:
    std::filesystem::path dir_;
    bool mounted_ = false;
};

}  // namespace kvelta::testing

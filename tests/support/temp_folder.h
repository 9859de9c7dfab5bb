// A folder of the test's own, only its owner's (as mkdtemp makes one),
// under the system's temporary folder or the one given; removed with
// everything in it when it goes.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "bytes.h"

class TempFolder {
public:
    explicit TempFolder(const std::string& under = "")
    {
        std::random_device random;
        const std::filesystem::path base =
            under.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(under);
        for (int tries = 0; tries < 100; ++tries) {
            const auto candidate = base / ("event-loop-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
                path_ = candidate.string();
                return;
            }
        }
        throw std::runtime_error("cannot make a folder in " + base.string());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        writeBytes(file(name), bytes);
        return file(name);
    }

private:
    std::string path_;
};

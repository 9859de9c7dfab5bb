#include "asset_file.h"

#include <cstdio>

std::string describeBytes(Sint64 bytes)
{
    char text[32];
    if (bytes >= Sint64{1} << 30) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    } else {
        std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

std::string describeSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    std::string described = text;
    const size_t point = described.find(".0 s");
    return point == std::string::npos ? described : described.erase(point, 2);
}

std::string openAssetFile(const char* path, Sint64 maxBytes, PlatformFile& file)
{
    std::string problem = openForReading(path, file);
    if (problem.empty() && !file.regular) {
        problem = "not a regular file";
    } else if (problem.empty() && file.size > maxBytes) {
        problem = "it is larger than the limit of " + describeBytes(maxBytes) + " (it has " +
                  std::to_string(file.size) + " bytes)";
    }
    if (!problem.empty()) {
        closeFile(file);
    }
    return problem;
}

std::string readWhole(PlatformFile& file, std::vector<Uint8>& bytes)
{
    bytes.resize(static_cast<size_t>(file.size));
    Sint64 done = 0;
    while (done < file.size) {
        std::string problem;
        const Sint64 n = readAt(file, bytes.data() + done, file.size - done, done, problem);
        if (n < 0) {
            return problem;
        }
        if (n == 0) {
            break;  // it got shorter: it ends here
        }
        done += n;
    }
    bytes.resize(static_cast<size_t>(done));
    return "";
}

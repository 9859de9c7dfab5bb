/*
 * Turns a path into an open regular file of bounded size, then into bytes in memory, with a
 * Problem saying why when either step fails. openAssetFile comes first and leaves the file open on
 * success; readWhole then reads from that handle. A budget from deadlineFromNow can serve several
 * reads, since its deadline is fixed when it is made.
 */
#include "asset_file.h"

namespace {

// Why an open failed, from what the system found there.
Problem openingProblem(const PlatformFile& file, const std::string& words)
{
    switch (file.notOpened) {
    case NotOpened::missing:
        // The true marks the file as missing, so that assetLine adds what to do about it.
        return {notInFolder(existingFolder(".")), "", true};
    case NotOpened::folder:
        return {aFolderInItsPlace(), ""};
    case NotOpened::special:
        return {notAFile(), ""};
    case NotOpened::leased:
        return {heldByAnotherProgram(), words};
    case NotOpened::refused:
    case NotOpened::no:
        break;
    }
    return {cannotBeRead(), words};
}

}  // namespace

Problem openAssetFile(const char* path, Sint64 maxBytes, PlatformFile& file)
{
    const std::string words = openForReading(path, file);
    Problem problem;
    // A failed open is sorted out first, because the file's kind and size mean something only once
    // it is open.
    if (file.notOpened != NotOpened::no) {
        problem = openingProblem(file, words);
    } else if (!words.empty()) {
        problem = {cannotBeRead(), words};
    } else if (file.folder) {
        problem = {aFolderInItsPlace(), ""};
    } else if (!file.regular) {
        problem = {notAFile(), ""};
    } else if (file.size == 0) {
        problem = {isEmpty(), ""};
    } else if (file.size > maxBytes) {
        problem = {largerThanTheLimit(file.size, maxBytes), ""};
    }
    if (problem) {
        closeFile(file);
    }
    return problem;
}

DecodeBudget deadlineFromNow(double seconds)
{
    const Uint64 deadline =
        SDL_GetPerformanceCounter() +
        static_cast<Uint64>(seconds * static_cast<double>(SDL_GetPerformanceFrequency()));
    return {seconds, [deadline](DecodeStep) { return SDL_GetPerformanceCounter() >= deadline; }};
}

// budget.timeIsUp must hold a function here: calling an empty std::function throws.
Problem readWhole(PlatformFile& file, std::vector<Uint8>& bytes, const DecodeBudget& budget)
{
    bytes.resize(static_cast<size_t>(file.size));
    Sint64 done = 0;
    while (done < file.size) {
        if (budget.timeIsUp(DecodeStep::read)) {
            return {tookTooLongToRead(budget.seconds), ""};
        }
        std::string words;
        const Sint64 n = readAt(file, bytes.data() + done, file.size - done, done, words);
        if (n < 0) {
            return {cannotBeRead(), words};
        }
        if (n == 0) {
            break;  // it got shorter: it ends here
        }
        done += n;
    }
    // Drops the zero bytes left at the end when the file got shorter.
    bytes.resize(static_cast<size_t>(done));
    return {};
}

/*
 * Writes preset text so that a failure never leaves a partial file under the target's name. Both
 * public writes first call writeTemporaryBeside, which fills a fresh, exclusively created file in
 * the target's folder and flushes it to disk. replaceExisting then renames that file over the
 * target. createNew and moveWithoutReplacing use an exclusive rename where the platform has one,
 * and fall back to hard link plus unlink where it reports no support. Every path that does not end
 * in success removes the temporary file.
 */
#include "presets/SafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <stdio.h> // renamex_np
#elif defined(__linux__)
#include <sys/syscall.h>
#endif

namespace SorvantaPresets
{
namespace
{
const char* path(const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

bool writeAll(int fd, const char* data, size_t numBytes)
{
    // A write may accept fewer bytes than asked, so the loop advances past what was taken: 10
    // bytes written as 6 then 4 takes two passes. An interrupted call is retried, and a zero
    // result counts as failure so the loop cannot spin.
    while (numBytes > 0)
    {
        const auto written = ::write(fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        numBytes -= (size_t)written;
    }
    return true;
}

// 0 on success, else the errno of the failure; ENOTSUP-like answers mean "can't do it this way".
int renameNoReplace(const juce::File& source, const juce::File& target)
{
#if defined(__APPLE__)
    return renamex_np(path(source), path(target), RENAME_EXCL) == 0 ? 0 : errno;
#elif defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned int renameNoReplaceFlag = 1; // RENAME_NOREPLACE
    return syscall(SYS_renameat2, AT_FDCWD, path(source), AT_FDCWD, path(target), renameNoReplaceFlag) == 0
               ? 0
               : errno;
#else
    juce::ignoreUnused(source, target);
    // ENOSYS is one of the answers isUnsupported accepts, so on other platforms every move goes
    // through linkThenUnlink.
    return ENOSYS;
#endif
}

bool isUnsupported(int error)
{
    // EEXIST is deliberately absent here, so a taken name is reported and never retried through
    // the link path.
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// A hard link fails with EEXIST when the target is taken, which makes link + unlink a move that
// never replaces, on file systems that lack an exclusive rename.
int linkThenUnlink(const juce::File& source, const juce::File& target)
{
    if (::link(path(source), path(target)) != 0)
        return errno;
    // If the source cannot be removed, the new link is dropped again so that the file keeps only
    // its original name.
    if (::unlink(path(source)) != 0)
    {
        const int error = errno;
        ::unlink(path(target));
        return error;
    }
    return 0;
}

SafeFileWriter::Outcome outcomeOf(int error)
{
    if (error == 0)
        return SafeFileWriter::Outcome::success;
    // ENOTEMPTY is what a rename reports when the target is a folder with contents, so it also
    // means the name is taken.
    return error == EEXIST || error == ENOTEMPTY ? SafeFileWriter::Outcome::exists
                                                 : SafeFileWriter::Outcome::failed;
}
} // namespace

bool SafeFileWriter::writeTemporaryBeside(const juce::File& target, const juce::String& text,
                                          juce::File& temporary)
{
    const auto folder = target.getParentDirectory();
    // Each attempt draws a random 64-bit name; only a name collision retries, and after 100
    // collisions the write gives up.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = folder.getChildFile(
            kTemporaryPrefix + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) +
            ".tmp");
        // O_EXCL makes the open fail rather than reuse a file that already has this name.
        const int fd = ::open(path(temporary), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;

        // The data is flushed before the rename, so the name never points at text that is still
        // only in memory.
        const bool written = writeAll(fd, text.toRawUTF8(), text.getNumBytesAsUTF8()) && ::fsync(fd) == 0;
        // A failed close also counts as a failed write.
        const bool closed = ::close(fd) == 0;
        if (written && closed)
            return true;
        ::unlink(path(temporary));
        return false;
    }
    return false;
}

SafeFileWriter::Outcome SafeFileWriter::createNew(const juce::File& target, const juce::String& text)
{
    // This early check only saves writing a temporary file; the move itself still refuses a name
    // taken in the meantime.
    if (target.exists())
        return Outcome::exists;

    juce::File temporary;
    if (!writeTemporaryBeside(target, text, temporary))
        return Outcome::failed;

    const auto outcome = moveWithoutReplacing(temporary, target);
    // On success the temporary name is already gone; otherwise it is removed here.
    if (outcome != Outcome::success)
        ::unlink(path(temporary));
    return outcome;
}

SafeFileWriter::Outcome SafeFileWriter::replaceExisting(const juce::File& target, const juce::String& text)
{
    juce::File temporary;
    if (!writeTemporaryBeside(target, text, temporary))
        return Outcome::failed;

    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (::rename(path(temporary), path(target)) != 0)
    {
        ::unlink(path(temporary));
        return Outcome::failed;
    }
    return Outcome::success;
}

SafeFileWriter::Outcome SafeFileWriter::moveWithoutReplacing(const juce::File& source,
                                                             const juce::File& target)
{
    int error = renameNoReplace(source, target);
    // Only an unsupported exclusive rename falls back to linking; a real error such as EEXIST is
    // passed through.
    if (isUnsupported(error))
        error = linkThenUnlink(source, target);
    return outcomeOf(error);
}
} // namespace SorvantaPresets

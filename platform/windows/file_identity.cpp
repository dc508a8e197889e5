/*
 * Tells which file a stream or a name stands for, as a volume serial number and a file index that
 * two names of one file share. Both ways end in one query on a handle: a stream lends the handle
 * under its descriptor, while a name gets one opened for the query and closed after it.
 */
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

namespace {
bool identity_of_handle(HANDLE handle, FileIdentity &identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
        return false;
    }
    identity.volume = info.dwVolumeSerialNumber;
    // Widened before the shift, as the high half has only 32 bits: high 1 and low 5 give
    // 0x100000005.
    identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}
} // namespace

bool identity_of_stream(std::FILE *stream, FileIdentity &identity) {
    return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), identity);
}

// Opened for no access at all: only to ask which file the name is.
bool identity_of_name(const char *name, FileIdentity &identity) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too.
    const HANDLE handle =
        CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = identity_of_handle(handle, identity);
    CloseHandle(handle);
    return known;
}

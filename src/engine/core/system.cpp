/*
 * Fills in the platform, memory size and device name once, when a SystemInfo is constructed.
 */
#include "platform/engine/system.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace mimicry {

SystemInfo::SystemInfo() {
#if defined(_WIN32)
    platform = Platform::Windows;
#elif defined(__APPLE__)
    platform = Platform::MacOS;
#else
    platform = Platform::Linux;
#endif
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // For example, 4194304 pages of 4096 bytes give 16384 MB. If either query fails, the field
    // keeps its default.
    if (pages > 0 && pageSize > 0) systemMemoryMB = int((static_cast<long long>(pages) * pageSize) >> 20);
    char host[256] = {0};
    // The last byte stays zero, so the name is terminated.
    if (::gethostname(host, sizeof host - 1) == 0) deviceName = host;
}

}  // namespace mimicry

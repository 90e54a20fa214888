// Linked into the portable player only (see CMakeLists.txt), which must run on
// glibc 2.35 (Ubuntu 22.04, Linux Mint 21). The C++ runtime linked into it was
// built against a newer glibc: its std::random_device refers to arc4random,
// new in glibc 2.36. The player never draws from a random_device, but the
// reference alone would ask for that glibc; this definition takes its place,
// from the kernel's getrandom (glibc 2.25).
#include <errno.h>
#include <stdint.h>
#include <sys/random.h>

extern "C" uint32_t arc4random() noexcept {
    uint32_t value = 0;
    while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value) &&
           errno == EINTR) {
    }
    return value;
}

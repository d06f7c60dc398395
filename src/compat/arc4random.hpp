#pragma once
// What the static C++ runtime needs from a newer C library than the oldest
// the release binary runs on. libstdc++ built against glibc 2.36 refers to
// `arc4random`, which older glibc lacks; linked statically, it would make
// the loader refuse the whole program there. The definition here, linked
// into the executable with hidden visibility, satisfies that reference
// inside the program, so the binary asks the C library for nothing newer
// than glibc 2.34 and exports nothing to other libraries.

#include <cstdint>

extern "C" {
// Random bits from the kernel's generator; never fails.
__attribute__((visibility("hidden"))) std::uint32_t arc4random() noexcept;
}

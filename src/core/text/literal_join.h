// Texts joined from literals and build settings when the program is compiled, so that tables can
// point at them.
#pragma once
#include <array>
#include <cstddef>

// The parts one after the other, as one zero-terminated text.
template <size_t... N> constexpr auto JoinLiterals(const char (&... parts)[N]) {
    std::array<char, (N + ...) - sizeof...(N) + 1> joined{};
    size_t at = 0;
    auto append = [&](const char* part, size_t size) {
        for (size_t i = 0; i + 1 < size; ++i)
            joined[at++] = part[i];
    };
    (append(parts, N), ...);
    joined[at] = '\0';
    return joined;
}

// Copies into fixed buffers whose size the compiler knows, so that no copy can run past one.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Copies at most N - 1 bytes of source and terminates; returns the length copied.
template <size_t N> size_t CopyText(char (&destination)[N], const char* source) {
    static_assert(N > 0);
    size_t length = source ? strnlen(source, N - 1) : 0;
    memcpy(destination, source ? source : "", length);
    destination[length] = '\0';
    return length;
}

// Appends as much of source as fits; returns the new length.
template <size_t N> size_t AppendText(char (&destination)[N], const char* source) {
    size_t used = strnlen(destination, N - 1);
    size_t length = strnlen(source, N - 1 - used);
    memcpy(destination + used, source, length);
    destination[used + length] = '\0';
    return used + length;
}

// Formats into the whole buffer; the result is always terminated, and cut when too long. Returns
// its length, or -1 when it was cut. Only %s, %d, %ld and %% are used: under Windows this is the
// system's own _vsnprintf, which brings no floating-point formatting into the program.
template <size_t N>
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
int FormatText(char (&destination)[N], const char* format, ...) {
    static_assert(N > 1);
    va_list args;
    va_start(args, format);
#if defined(_WIN32)
    // Writes at most N - 1 bytes, without a terminator when they are all used.
    int written = _vsnprintf(destination, N - 1, format, args);
    destination[N - 1] = '\0';
#else
    int written = vsnprintf(destination, N, format, args);
#endif
    va_end(args);
    return written < 0 || static_cast<size_t>(written) >= N ? -1 : written;
}

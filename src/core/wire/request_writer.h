// Builds request texts piece by piece into a caller's buffer of known capacity. The same
// sequence of pieces run through RequestMeasure gives the room the text needs, so a request's
// buffer is sized from its parts and the writer that fills it shares their description.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes into destination (capacity bytes). Once a piece does not fit, nothing more is written
// and Finish reports 0; no byte past capacity is ever touched.
class RequestWriter {
  public:
    RequestWriter(char* destination, size_t capacity)
        : destination_(destination), capacity_(capacity) {}
    void Append(const char* text);
    void Append(const char* text, size_t length);
    // Appends text percent-encoded with UrlEncode (letters, digits, '-', '_', '@' stay).
    void AppendEncoded(const char* text);
    // Appends a query value: letters, digits and '@', '.', '-', '_' as they stand, every other
    // byte percent-encoded, so that the value cannot end the request line or add to the query.
    void AppendQueryValue(const char* text);
    void AppendDecimal(int64_t value);
    // Terminates the text; returns its length, or 0 (with an empty destination) when a piece
    // did not fit.
    size_t Finish();

  private:
    bool Reserve(size_t length);
    char* destination_;
    size_t capacity_;
    size_t used_ = 0;
    bool overflow_ = false;
};

// Counts the bytes the same pieces need: the length of plain texts and numbers, three bytes for
// every byte of an encoded text or query value (the most an encoding can make of it).
class RequestMeasure {
  public:
    void Append(const char* text);
    void Append(const char*, size_t length) { Add(length); }
    void AppendEncoded(const char* text);
    void AppendQueryValue(const char* text) { AppendEncoded(text); }
    void AppendDecimal(int64_t value);
    // Bytes needed, terminator included.
    size_t Capacity() const { return total_ + 1; }

  private:
    void Add(size_t length);
    size_t total_ = 0;
};

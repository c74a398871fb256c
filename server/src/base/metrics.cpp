/*
 * Counts observations in buckets and writes them as Prometheus text. Observe adds to one bucket
 * and to the sum; Write adds the buckets up as it goes and passes every line to WriteSample, which
 * formats the number.
 */
#include "base/metrics.h"

#include <algorithm>
#include <cstdio>

namespace voxserver {
namespace {

// Integers as integers, anything else with the digits a double needs.
std::string NumberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    if (value == static_cast<double>(static_cast<int64_t>(value)) && value < 9e15 &&
        value > -9e15) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    }
    return text;
}

// Six significant digits keep a bound as it was typed: 0.1 stays "0.1", where NumberText would
// give 0.10000000000000001.
std::string BoundText(double bound) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", bound);
    return text;
}

} // namespace

Histogram::Histogram(std::initializer_list<double> bounds) {
    for (double bound : bounds) {
        if (size_ < BoundsMax) {
            bounds_[size_++] = bound;
        }
    }
}

void Histogram::Observe(double value) {
    // The first bound not below value, so a value equal to a bound falls in its bucket, as "le"
    // demands. With bounds 1 and 5, 5 goes to index 1 and 6 to index 2, the "+Inf" bucket.
    size_t bucket = static_cast<size_t>(
        std::lower_bound(bounds_.begin(), bounds_.begin() + size_, value) - bounds_.begin());
    counts_[bucket].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(value, std::memory_order_relaxed);
}

void Histogram::Write(std::string& out, std::string_view name, std::string_view labels) const {
    std::string prefix(labels);
    if (!prefix.empty()) {
        prefix += ',';
    }
    uint64_t below = 0;
    std::string bucket = std::string(name) + "_bucket";
    for (size_t i = 0; i <= size_; ++i) {
        below += counts_[i].load(std::memory_order_relaxed);
        std::string le = i < size_ ? BoundText(bounds_[i]) : "+Inf";
        WriteSample(out, bucket, prefix + "le=\"" + le + "\"", static_cast<double>(below));
    }
    WriteSample(out, std::string(name) + "_sum", labels, sum_.load(std::memory_order_relaxed));
    // The running total is reused, so the count equals the "+Inf" bucket even while other threads
    // observe. Buckets of 2, 3 and 1 are written as 2, 5 and 6.
    WriteSample(out, std::string(name) + "_count", labels, static_cast<double>(below));
}

void WriteMetricHead(std::string& out, std::string_view name, std::string_view type,
                     std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void WriteSample(std::string& out, std::string_view name, std::string_view labels, double value) {
    out.append(name);
    if (!labels.empty()) {
        out.append("{").append(labels).append("}");
    }
    out.append(" ").append(NumberText(value)).append("\n");
}

} // namespace voxserver

// What the server counts for its metrics page: counters and histograms any thread may bump
// without a lock, and the lines of Prometheus's text format that show them.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace voxserver {

// A cache's lookups: answered from it, or built.
struct CacheCounts {
    std::atomic<uint64_t> hits{0};
    std::atomic<uint64_t> misses{0};
};

class Histogram {
  public:
    static constexpr size_t BoundsMax = 16;
    // The buckets' upper bounds, ascending (at most BoundsMax; more are left out).
    explicit Histogram(std::initializer_list<double> bounds);
    void Observe(double value);
    // NAME_bucket{LABELS,le="..."} (cumulative, up to le="+Inf"), NAME_sum and NAME_count;
    // labels is "" or `route="/status"`.
    void Write(std::string& out, std::string_view name, std::string_view labels) const;

  private:
    std::array<double, BoundsMax> bounds_{};
    size_t size_ = 0;
    std::array<std::atomic<uint64_t>, BoundsMax + 1> counts_{}; // the last: above every bound
    std::atomic<double> sum_{0};
};

// "# HELP NAME HELP" and "# TYPE NAME TYPE".
void WriteMetricHead(std::string& out, std::string_view name, std::string_view type,
                     std::string_view help);
// "NAME{LABELS} VALUE" (no braces when labels is empty).
void WriteSample(std::string& out, std::string_view name, std::string_view labels, double value);

} // namespace voxserver

#include "wire/requests.h"

#include <cstdint>

#include "wire/request_writer.h"

namespace {
// One description of the feed request for both the measure and the writer.
template <typename Sink>
void WriteFeedRequest(Sink& out, const FeedRequestFields& fields, const char* hostPort) {
    out.Append("GET /cgi-bin/voxmain.cgi?email=");
    out.AppendQueryValue(fields.Email);
    // The version and the time stamp are the program's own texts; only what the user typed and
    // the stored serial go through the query encoding, which leaves every valid value as it is.
    out.Append("&ver=");
    out.Append(fields.Version);
    out.Append("&time=");
    out.Append(fields.Time);
    out.Append("&state=");
    out.AppendQueryValue(fields.State);
    out.Append("&zip5=");
    out.AppendQueryValue(fields.Zip5);
    out.Append("&auto=");
    out.AppendDecimal(static_cast<int64_t>(fields.Auto));
    out.Append("&ser=");
    out.AppendQueryValue(fields.Serial);
    out.Append(" HTTP/1.0\r\nUser-Agent: Mozilla 5.0\r\nHost: ");
    out.Append(hostPort);
    out.Append("\r\nConnection: Close\r\nAccept: */*\r\n\r\n");
}
} // namespace

size_t FeedRequestCapacity(const FeedRequestFields& fields, const char* hostPort) {
    RequestMeasure measure;
    WriteFeedRequest(measure, fields, hostPort);
    return measure.Capacity();
}

size_t FormatFeedRequest(char* destination, size_t capacity, const FeedRequestFields& fields,
                         const char* hostPort) {
    RequestWriter out(destination, capacity);
    WriteFeedRequest(out, fields, hostPort);
    return out.Finish();
}

size_t FormatUpdateRequest(char* destination, size_t capacity, const char* hostPort) {
    RequestWriter out(destination, capacity);
    out.Append("GET /cgi-bin/voxnew.cgi HTTP/1.0\r\nUser-Agent: Mozilla 5.0\r\nHost: ");
    out.Append(hostPort);
    out.Append("\r\nConnection: Close\r\nAccept: */*\r\n\r\n");
    return out.Finish();
}

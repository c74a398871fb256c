/*
 * Turns a vote into a percent-encoded form body, then wraps that body either as a POST request or
 * as a link with the body as its query string. Each of the three texts is described once, in a
 * template over a sink: a RequestMeasure run gives the capacity, a RequestWriter run fills the
 * buffer. A caller asks for the capacity, allocates, then builds with the same input. The body
 * comes first, since the other two take it already encoded.
 */
#include "wire/vote_form.h"

#include <cstdint>
#include <cstring>

#include "model/honorifics.h"
#include "wire/request_writer.h"

namespace {
// The recipient pairs: the codes of entries 1..3 are field names valued "checked", those of
// entries 4 and 5 the values of "xsub1" and "xsub2".
constexpr const char* RecipientValueNames[RecipientTotal] = {nullptr, nullptr, nullptr, "xsub1",
                                                             "xsub2"};

const Activist EmptyContact{};

// One description of the body for both the measure and the writer.
template <typename Sink> void WriteVoteBody(Sink& out, const VoteFormInput& input) {
    const Activist& contact = input.Contact ? *input.Contact : EmptyContact;
    auto pair = [&out](const char* name, const char* value) {
        out.Append(name);
        out.Append("=");
        out.AppendEncoded(value);
        out.Append("&");
    };
    // Appends the value unencoded, so it suits only texts free of "&", "=" and other reserved
    // characters, such as "Yes" and "No"; anything typed or received goes through pair.
    auto fixedPair = [&out](const char* name, const char* value) {
        out.Append(name);
        out.Append("=");
        out.Append(value);
        out.Append("&");
    };
    pair("email", contact.email);
    fixedPair("hon", HonorificText(contact.hon));
    pair("first", contact.first);
    pair("last", contact.last);
    pair("addr", contact.addr);
    pair("apt", contact.apt);
    pair("city", contact.city);
    pair("state", contact.state);
    pair("zip5", contact.zip5);
    pair("phone", contact.phone);
    fixedPair("vote", input.VoteChoice == 1 ? "Yes" : "No");
    pair("qnum", input.QuestionCode);
    for (int k = 0; k < RecipientTotal; ++k) {
        if (!input.RecipientChecked[k])
            continue;
        // A checked code "A1" at k = 0 becomes "A1=checked&", while at k = 3 it becomes
        // "xsub1=A1&".
        if (RecipientValueNames[k]) {
            pair(RecipientValueNames[k], input.RecipientCode[k]);
        } else {
            out.AppendEncoded(input.RecipientCode[k]);
            out.Append("=checked&");
        }
    }
    if (input.Posting) {
        pair("comments", input.Comments);
        if (input.Friends)
            pair("friends", input.Friends);
    }
    pair("qlink", input.QLink);
    // The closing text has no "&" after it, and every pair before it ends in one, so skipped pairs
    // leave no stray separator.
    out.Append("tref=voxmain&lf=1");
}

// When measuring, body is null and only bodyLength counts.
template <typename Sink>
void WriteVotePost(Sink& out, const char* body, size_t bodyLength, const char* hostPort) {
    out.Append("POST /cgi-bin/action3.cgi HTTP/1.1\r\nUser-Agent: Mozilla 5.0\r\nHost: ");
    out.Append(hostPort);
    out.Append("\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: ");
    // The same bodyLength goes into the header and limits the copy below, so the announced and the
    // sent size agree.
    out.AppendDecimal(static_cast<int64_t>(bodyLength));
    out.Append("\r\nConnection: Close\r\nAccept: */*\r\n\r\n");
    out.Append(body, bodyLength);
}

template <typename Sink>
void WriteWebLink(Sink& out, const char* body, size_t bodyLength, const char* site) {
    out.Append(site);
    out.Append("/cgi-bin/forward.cgi?");
    out.Append(body, bodyLength);
}
} // namespace

size_t VoteBodyCapacity(const VoteFormInput& input) {
    RequestMeasure measure;
    WriteVoteBody(measure, input);
    return measure.Capacity();
}

size_t BuildVoteBody(char* destination, size_t capacity, const VoteFormInput& input) {
    RequestWriter out(destination, capacity);
    WriteVoteBody(out, input);
    return out.Finish();
}

size_t VotePostCapacity(size_t bodyLength, const char* hostPort) {
    RequestMeasure measure;
    WriteVotePost(measure, nullptr, bodyLength, hostPort);
    return measure.Capacity();
}

size_t BuildVotePost(char* destination, size_t capacity, const char* body, size_t bodyLength,
                     const char* hostPort) {
    RequestWriter out(destination, capacity);
    WriteVotePost(out, body, bodyLength, hostPort);
    return out.Finish();
}

size_t WebLinkCapacity(size_t bodyLength, const char* site) {
    RequestMeasure measure;
    WriteWebLink(measure, nullptr, bodyLength, site);
    return measure.Capacity();
}

size_t BuildWebLink(char* destination, size_t capacity, const char* body, const char* site) {
    RequestWriter out(destination, capacity);
    // A null body gives a link that ends at the "?". The length is taken up to the terminator, so
    // WebLinkCapacity must have been given at least that length.
    WriteWebLink(out, body, body ? strlen(body) : 0, site);
    return out.Finish();
}

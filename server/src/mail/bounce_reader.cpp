/*
 * Parses a report in layers: the mail itself, then the status fields, read as if they were nested
 * mails, then the headers of the returned message. ReadDeliveryStatus walks the parts, handing the
 * status part to ReadStatusFields and the returned message to ReturnedMessageId. What ParseMessage
 * returns is owned by the caller and held in a GRef, while parts fetched from a message are
 * borrowed and last only as long as it does.
 */
#include "mail/bounce_reader.h"

#include <gmime/gmime.h>
#include <strings.h>

#include <mutex>

namespace voxserver {
namespace {

// Owns one reference to a GObject.
template <typename T> class GRef {
  public:
    explicit GRef(T* object = nullptr) : object_(object) {}
    ~GRef() {
        if (object_) {
            g_object_unref(object_);
        }
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return object_; }

  private:
    T* object_;
};

GMimeMessage* ParseMessage(const std::string& text) {
    static std::once_flag once;
    // GMime has to be initialised before its first use; call_once does it once even when several
    // threads arrive together.
    std::call_once(once, [] { g_mime_init(); });
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return g_mime_parser_construct_message(parser.get(), nullptr);
}

// The part's body with its transfer encoding undone; empty for an object that is not a plain part,
// such as a multipart, and when writing fails.
std::string Content(GMimeObject* object) {
    if (!GMIME_IS_PART(object)) {
        return "";
    }
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    if (!content || g_mime_data_wrapper_write_to_stream(content, out.get()) < 0) {
        return "";
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The bytes belong to the stream, so they are copied before out releases it.
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// A field's value on one line: folding and runs of white space as one space.
std::string Header(GMimeObject* object, const char* name) {
    const char* value = g_mime_object_get_header(object, name);
    std::string line;
    for (const char* c = value ? value : ""; *c; ++c) {
        // A space is added only after other text, so leading white space disappears and a value
        // folded after "smtp;" continues with a single space.
        bool space = *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n';
        if (!space) {
            line += *c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    if (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

bool IsType(GMimeObject* object, const char* type, const char* subtype) {
    return g_mime_content_type_is_type(g_mime_object_get_content_type(object), type, subtype);
}

// The delivery-status fields are groups of header fields, parted by empty lines: the message's
// group, then one per recipient. Each group is read as the headers of a message whose body is
// the groups after it.
void ReadStatusFields(std::string text, DeliveryStatus& status) {
    // The limit of 100 groups bounds the work for one mail. Each pass skips to the next text,
    // since a leading empty line would end the headers before the first field.
    for (int group = 0; group < 100 && text.find_first_not_of("\r\n") != std::string::npos;
         ++group) {
        GRef<GMimeMessage> fields(ParseMessage(text.substr(text.find_first_not_of("\r\n"))));
        if (!fields.get()) {
            return;
        }
        GMimeObject* object = GMIME_OBJECT(fields.get());
        std::string action = Header(object, "Action");
        // The first failed recipient decides and replaces a reason noted earlier: "delayed 4.4.7"
        // followed by a failed 5.1.1 leaves a reason that starts with 5.1.1. A group without an
        // Action changes nothing.
        if (strcasecmp(action.c_str(), "failed") == 0 && !status.failed) {
            status.failed = true;
            std::string diagnostic = Header(object, "Diagnostic-Code");
            status.reason = Header(object, "Status") + (diagnostic.empty() ? "" : " ") + diagnostic;
        } else if (!action.empty() && status.reason.empty()) {
            status.reason = action + " " + Header(object, "Status");
        }
        GMimeObject* body = g_mime_message_get_mime_part(fields.get());
        text = body ? Content(body) : "";
    }
}

// GMime gives the id without angle brackets. A returned message may already be parsed as one,
// while bare headers are only text and are parsed here.
std::string ReturnedMessageId(GMimeObject* part) {
    if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage* original = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        const char* id = original ? g_mime_message_get_message_id(original) : nullptr;
        return id ? id : "";
    }
    GRef<GMimeMessage> headers(ParseMessage(Content(part)));
    const char* id = headers.get() ? g_mime_message_get_message_id(headers.get()) : nullptr;
    return id ? id : "";
}

} // namespace

std::optional<DeliveryStatus> ReadDeliveryStatus(const std::string& mail) {
    GRef<GMimeMessage> message(ParseMessage(mail));
    GMimeObject* top = message.get() ? g_mime_message_get_mime_part(message.get()) : nullptr;
    if (!top || !GMIME_IS_MULTIPART(top) || !IsType(top, "multipart", "report")) {
        return std::nullopt;
    }
    const char* reportType =
        g_mime_content_type_get_parameter(g_mime_object_get_content_type(top), "report-type");
    if (!reportType || strcasecmp(reportType, "delivery-status") != 0) {
        return std::nullopt;
    }
    DeliveryStatus status;
    GMimeMultipart* parts = GMIME_MULTIPART(top);
    for (int i = 0; i < g_mime_multipart_get_count(parts); ++i) {
        GMimeObject* part = g_mime_multipart_get_part(parts, i);
        if (IsType(part, "message", "delivery-status")) {
            ReadStatusFields(Content(part), status);
        } else if (IsType(part, "text", "rfc822-headers") || IsType(part, "message", "rfc822")) {
            status.messageId = ReturnedMessageId(part);
        }
    }
    if (status.messageId.empty()) {
        return std::nullopt;
    }
    // RecordBounce compares the whole text with the id stored on the outbox row, so the brackets
    // have to be put back.
    status.messageId = "<" + status.messageId + ">";
    return status;
}

} // namespace voxserver

// A multipart/form-data body (a form with a file chosen in it) comes to the handler in its parts,
// a file's bytes exactly as sent.
#include <gtest/gtest.h>

#include <mutex>

#include "test_server.h"
#include "web/http_front.h"

namespace voxserver {
namespace {

// Starts an HttpFront and posts multipart requests to it whose bytes are written out by hand. The
// handler copies each request into seen before it replies, and Post returns that copy once the
// exchange is over, so the tests can check its parts and flags. The mutex guards seen between the
// handler and the test.
class FormParts : public ::testing::Test {
  protected:
    void SetUp() override {
        HttpFrontOptions options;
        options.threads = 1;
        // 614400 bytes leave room for the 300013-byte file of the first test, while the 716800
        // data bytes of the second go over.
        options.bodyMax = 600 * 1024;
        options.handler = [this](const HttpRequest& request, HttpReply reply) {
            std::lock_guard<std::mutex> lock(mutex);
            seen = request;
            seen.path = {};
            seen.query.clear();
            reply.Send({});
        };
        std::string error;
        ASSERT_TRUE(front.Start(options, error)) << error;
    }
    // Posts body as multipart/form-data with the boundary given.
    HttpRequest Post(const std::string& body, const std::string& boundary = "XyZ") {
        std::string request = "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                              "multipart/form-data; boundary=" +
                              boundary + "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
        RawExchange(front.Port(), request);
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    HttpFront front;
    std::mutex mutex;
    HttpRequest seen;
};

TEST_F(FormParts, AFileComesByteForByteBesideTheFields) {
    // NUL bytes, CR LF, and a line that looks like a boundary's start, over several chunks.
    std::string program =
        std::string("MZ\0\0\r\n--Xy\r\n", 12) + std::string(300000, '\xFF') + "\r";
    // The last CR of program stands right before the CR LF of the closing boundary, so the first
    // CR has to stay with the file and only the second belongs to the boundary.
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.10\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"program\"; "
        "filename=\"voxmain.exe\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
        program + "\r\n--XyZ--\r\n";
    HttpRequest request = Post(body);
    EXPECT_FALSE(request.partsBroken);
    EXPECT_TRUE(request.body.empty());
    ASSERT_NE(request.Part("version"), nullptr);
    EXPECT_EQ(request.Part("version")->data, "1.10");
    const FormPart* file = request.Part("program");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileName, "voxmain.exe");
    EXPECT_EQ(file->contentType, "application/octet-stream");
    EXPECT_EQ(file->data.size(), program.size());
    // Compared inside EXPECT_TRUE, so a failure does not print 300000 bytes of binary.
    EXPECT_TRUE(file->data == program) << "the file's bytes changed on the way";
}

TEST_F(FormParts, ABodyCutShortOrTooLongIsNotTakenForAWholeOne) {
    // Content-Length matches these bytes, so the HTTP request is complete; what is missing is the
    // closing --XyZ-- line.
    HttpRequest request = Post("--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nabc");
    EXPECT_TRUE(request.partsBroken);
    request = Post("--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n" +
                   std::string(700 * 1024, 'a') + "\r\n--XyZ--\r\n");
    EXPECT_TRUE(request.bodyTooLarge);
    EXPECT_TRUE(request.parts.empty());
}

} // namespace
} // namespace voxserver

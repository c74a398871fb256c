// Whose certificates the program accepts: an authority built into it (this tree builds in the
// test authority) without the machine's trust, and an authority the machine trusts without
// being built in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/program_state.h"
#include "exchange/exchange_fixture.h"
#include "support/feed_builder.h"
#include "support/machine_roots.h"
#include "support/unix_files.h"
#include "tls/tls_fixture.h"

namespace {
using Boxes = std::vector<std::string>;

// No authority of the tests in the machine's Root store.
class TlsAuthorities : public ExchangeFixture {
  protected:
    void SetUp() override {
        ExchangeFixture::SetUp();
        RecordActivist(TestEmail, "VA", "22204");
        OpenWindow();
        StartServer();
    }
    bool FeedFrom(const char* certificate) {
        slots.SlotCount = 0;
        return SetFront(certificate) && RefreshWithFeed(EncodeTestFeed(ActionsFeed(2))) &&
               slots.SlotCount == 2;
    }
};
} // namespace

TEST_F(TlsAuthorities, TheBuiltInAuthorityNeedsNoTrustAndAnotherIsRefused) {
    EXPECT_TRUE(FeedFrom("server"));
    EXPECT_TRUE(FeedFrom("server-renewed"));
    EXPECT_EQ(boxes.Texts(), Boxes{});
    // Another authority, known to neither: refused before the request, which stays scripted.
    EXPECT_FALSE(FeedFrom("other-authority"));
    EXPECT_EQ(boxes.Texts(), Boxes{SecureMessage});
    EXPECT_EQ(Server().RequestCount(), 2u);
}

// (Under Wine the chain engine reads the Root store once, at the first chain it builds: the test
// trusts the authority before the first exchange.)
TEST_F(TlsAuthorities, AnAuthorityTheMachineTrustsIsAcceptedThoughNotBuiltIn) {
    TrustRootCertificate(WindowsPathOf(VOX_TLS_OTHER_AUTHORITY));
    EXPECT_TRUE(FeedFrom("other-authority"));
    EXPECT_EQ(Server().RequestCount(), 1u);
    EXPECT_EQ(boxes.Texts(), Boxes{});
}

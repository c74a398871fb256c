/*
 * Rebuilds the donation addresses at run time from the settings and compares them with the
 * constants, then checks the escaping step alone on short inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "wire/payment_address.h"

namespace {

TEST(PaymentAddress, ThreeAddressesDifferOnlyInItemAndAmount) {
    const std::string base =
        std::string("https://") + settings::PaymentHost + "/cgi-bin/webscr?cmd=_xclick&business=";
    const std::string rest = "&no_shipping=0&no_note=1&tax=0&currency_code=USD&bn=PP%2dDonationsBF"
                             "&charset=UTF%2d8";
    const std::string name = "&item_name=Narvel";
    std::string account;
    // Escapes the account without payment::Put, so the expected text does not depend on the code
    // being tested.
    for (char c : std::string(settings::DonationAccount))
        account += c == '@' ? "%40" : c == '.' ? "%2e" : std::string(1, c);
    EXPECT_EQ(payment::Donate10,
              base + account + name + "&item_number=Voxtally_10&amount=10%2e00" + rest);
    EXPECT_EQ(payment::Donate25,
              base + account + name + "&item_number=Voxtally_25&amount=25%2e00" + rest);
    EXPECT_EQ(payment::Donate100,
              base + account + name + "&item_number=Voxtally_100&amount=100%2e00" + rest);
}

TEST(PaymentAddress, EscapesAccountAndName) {
    char out[64] = {};
    size_t end = payment::Put(out, 0, "a.b@c.d", payment::AccountEscapes);
    EXPECT_EQ(std::string(out, end), "a%2eb%40c%2ed");
    end = payment::Put(out, 0, "Joe's Org", payment::NameEscapes);
    EXPECT_EQ(std::string(out, end), "Joe%27s%20Org");
    // With a null output Put only counts: 'x' and 'y' take one byte each and "%40" three, giving
    // 5. The static_assert also requires Put to work at compile time.
    static_assert(payment::Put(nullptr, 0, "x@y", payment::AccountEscapes) == 5);
}

} // namespace

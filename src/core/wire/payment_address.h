// The payment service's checkout addresses of the three donation buttons, built once at compile
// time from the deployment settings.
#pragma once
#include <cstddef>

#include "deployment_settings.h"

namespace payment {

// A text whose room is fixed at compile time.
template <size_t N> struct FixedText { char Text[N]; };

// The query value of the account: "@" as "%40", "." as "%2e".
// The item name: a blank as "%20", an apostrophe as "%27".
struct Escape {
    char From;
    const char* To;
};
inline constexpr Escape AccountEscapes[] = {{'@', "%40"}, {'.', "%2e"}};
inline constexpr Escape NameEscapes[] = {{' ', "%20"}, {'\'', "%27"}};
inline constexpr char OrganisationName[] = "Narvel";

constexpr size_t Length(const char* text) {
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

template <size_t E> constexpr const char* EscapeOf(char c, const Escape (&escapes)[E]) {
    for (const Escape& escape : escapes)
        if (escape.From == c)
            return escape.To;
    return nullptr;
}

// Appends text (escaped by the table, when given) at out[position]; returns the new position.
// With out null only counts.
template <size_t E>
constexpr size_t Put(char* out, size_t position, const char* text, const Escape (&escapes)[E]) {
    for (size_t i = 0; text[i]; ++i) {
        const char* escaped = EscapeOf(text[i], escapes);
        if (!escaped) {
            if (out)
                out[position] = text[i];
            ++position;
            continue;
        }
        for (size_t k = 0; escaped[k]; ++k, ++position)
            if (out)
                out[position] = escaped[k];
    }
    return position;
}
inline constexpr Escape NoEscapes[] = {{'\0', ""}};
constexpr size_t Put(char* out, size_t position, const char* text) {
    return Put(out, position, text, NoEscapes);
}

// "https://" PaymentHost "/cgi-bin/webscr?" and the query fields in their order.
constexpr size_t Compose(char* out, const char* itemNumber, const char* amount) {
    size_t at = 0;
    at = Put(out, at, "https://");
    at = Put(out, at, settings::PaymentHost);
    at = Put(out, at, "/cgi-bin/webscr?cmd=_xclick&business=");
    at = Put(out, at, settings::DonationAccount, AccountEscapes);
    at = Put(out, at, "&item_name=");
    at = Put(out, at, OrganisationName, NameEscapes);
    at = Put(out, at, "&item_number=");
    at = Put(out, at, itemNumber);
    at = Put(out, at, "&amount=");
    at = Put(out, at, amount);
    at = Put(out, at,
             "&no_shipping=0&no_note=1&tax=0&currency_code=USD&bn=PP%2dDonationsBF"
             "&charset=UTF%2d8");
    return at;
}

template <size_t N> constexpr FixedText<N> Build(const char* itemNumber, const char* amount) {
    FixedText<N> address{};
    size_t end = Compose(address.Text, itemNumber, amount);
    address.Text[end] = '\0';
    return address;
}

// The address of one button, sized to fit exactly.
template <const char* ItemNumber, const char* Amount>
inline constexpr auto AddressOf = Build<Compose(nullptr, ItemNumber, Amount) + 1>(ItemNumber,
                                                                                  Amount);

inline constexpr char Item10[] = "Voxtally_10";
inline constexpr char Item25[] = "Voxtally_25";
inline constexpr char Item100[] = "Voxtally_100";
inline constexpr char Amount10[] = "10%2e00";
inline constexpr char Amount25[] = "25%2e00";
inline constexpr char Amount100[] = "100%2e00";

inline constexpr const char* Donate10 = AddressOf<Item10, Amount10>.Text;
inline constexpr const char* Donate25 = AddressOf<Item25, Amount25>.Text;
inline constexpr const char* Donate100 = AddressOf<Item100, Amount100>.Text;

} // namespace payment

// What the administration's request-by-request tests share: their three staff accounts (an
// admin, an editor, a viewer, all with one password), the administration's host and origin, and
// reading the session cookie and the CSRF token off its answers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "storage/database.h"
#include "votes/staff_accounts.h"
#include "web/http_exchange.h"

namespace voxserver {

inline constexpr char Password[] = "correct horse battery";
inline constexpr char Host[] = "127.0.0.1:8443";
inline constexpr char Own[] = "http://127.0.0.1:8443";

// ann (admin), eve (editor) and vic (viewer), added as root from the shell.
inline void AddTestStaff(Database& db) {
    std::string error;
    for (auto [name, role] :
         {std::pair{"ann", StaffRole::Admin}, std::pair{"eve", StaffRole::Editor},
          std::pair{"vic", StaffRole::Viewer}}) {
        ASSERT_EQ(AddStaffUser(db, {name, role, ""}, Password, {"root", "local"}, error),
                  StaffChange::Done)
            << name << ": " << error;
    }
}

inline std::string HeaderOf(const HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return value;
        }
    }
    return "";
}

// The cookie a login's answer sets, as a browser sends it back ("voxadmin=..."); "" for none.
inline std::string SessionCookieOf(const HttpResponse& login) {
    std::string cookie = HeaderOf(login, "Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

// The CSRF token a page's forms carry; "" when it has none.
inline std::string CsrfTokenOf(const std::string& page) {
    size_t at = page.find("name=\"csrf\" value=\"");
    return at == std::string::npos ? "" : page.substr(at + 19, 64);
}

} // namespace voxserver

/*
 * Turns the releases into template data, one row each in the order given. The form fields start
 * empty, and notice and problem start as false; the page handlers overwrite them when there is
 * something to show.
 */
#include "web/admin/release_views.h"

namespace voxserver {

mustache::data ReleasesView(const std::vector<ListedRelease>& releases) {
    mustache::data list{mustache::data::type::list};
    for (const ListedRelease& release : releases) {
        mustache::data row;
        row.set("version", Shown(release.version));
        row.set("publishedAt", release.publishedAt);
        row.set("bytes", std::to_string(release.bytes));
        // The order of the tests matters: current wins, and a release that is neither current nor
        // withdrawn counts as superseded.
        row.set("state", release.current               ? "current, offered to older programs"
                         : release.withdrawnAt.empty() ? "superseded"
                                                       : "withdrawn " + release.withdrawnAt);
        row.set("note", Shown(release.note));
        // A superseded release can be withdrawn as well, not just the current one.
        row.set("canWithdraw", release.withdrawnAt.empty());
        list.push_back(row);
    }
    mustache::data view;
    view.set("releases", list);
    view.set("hasReleases", !releases.empty());
    view.set("version", "");
    view.set("note", "");
    view.set("notice", false);
    view.set("problem", false);
    return view;
}

} // namespace voxserver

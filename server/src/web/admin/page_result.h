// What a page handler of the administration comes to: a page from a template and its data, a
// redirection after a change (so that reloading repeats nothing), or a file to download.
#pragma once
#include <string>

#include "web/admin/view_values.h"

namespace voxserver {

struct PageResult {
    int status = 200;
    std::string title;        // the page's title, within the layout
    std::string templateName; // "actions" for templates/admin/actions.mustache
    mustache::data view;
    std::string redirect; // set: 303 See Other to this path
    // A download: its bytes, type and file name.
    std::string download;
    std::string downloadType;
    std::string downloadName;

    static PageResult Page(int status, std::string title, std::string templateName,
                           mustache::data view) {
        PageResult result;
        result.status = status;
        result.title = std::move(title);
        result.templateName = std::move(templateName);
        result.view = std::move(view);
        return result;
    }
    static PageResult SeeOther(std::string path) {
        PageResult result;
        result.status = 303;
        result.redirect = std::move(path);
        return result;
    }
};

} // namespace voxserver

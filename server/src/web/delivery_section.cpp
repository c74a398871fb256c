/*
 * Builds an HTML table with one row per office in the order given, or an empty string when there
 * are none, so that the page shows no bare heading.
 */
#include "web/delivery_section.h"

#include "web/web_pages.h"

namespace voxserver {

std::string DeliverySection(const std::vector<OfficeDelivery>& offices) {
    if (offices.empty()) {
        return "";
    }
    std::string html = "<h2>Delivery to the offices</h2>\n<table id=\"delivery\" border=\"1\" "
                       "cellpadding=\"4\"><tr><th>Office</th><th>Sent</th><th>Waiting</th>"
                       "<th>Failed</th><th>Last reason</th></tr>\n";
    for (const OfficeDelivery& office : offices) {
        // The name, address and reason are free text and are escaped; the three counts are numbers
        // and need no escaping.
        html += "<tr><td>" + HtmlEscape(office.name) + " &lt;" + HtmlEscape(office.address) +
                "&gt;</td><td>" + std::to_string(office.sent) + "</td><td>" +
                std::to_string(office.waiting) + "</td><td>" + std::to_string(office.failed) +
                "</td><td>" + HtmlEscape(office.lastReason) + "</td></tr>\n";
    }
    return html + "</table>\n";
}

} // namespace voxserver

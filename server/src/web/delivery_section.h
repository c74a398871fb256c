// The status page's section on delivery to the offices: per office, messages sent, waiting and
// failed, and the last reason one was not delivered (the offices' public addresses only).
#pragma once
#include <string>
#include <vector>

#include "mail/outbox_report.h"

namespace voxserver {

// Empty while the outbox has held nothing.
std::string DeliverySection(const std::vector<OfficeDelivery>& offices);

} // namespace voxserver

// Tells the service manager (systemd's Type=notify) when the server answers and when it stops.
// Without NOTIFY_SOCKET in the environment (not started by systemd) nothing is sent.
#pragma once

namespace voxserver {

// READY=1, once every listener of the server accepts connections.
void NoticeReady(int port);
// STOPPING=1, as the clean stop begins.
void NoticeStopping();

} // namespace voxserver

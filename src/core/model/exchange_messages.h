// What the exchange engine tells the user: message boxes, and two status texts written into the
// action page's comments box.
#pragma once

#include "model/long_texts.h"

enum class ExchangeMessage {
    BusyFeed,
    BusyVote,
    BusyUpdate,
    Startup,
    Connection,
    Socket,
    Address,
    Select,
    Connect,
    ServerStatus, // a format: %s is the status token
    ReadStatus,
    CloseStatus,
    Secure, // the TLS handshake or the server's certificate failed; nothing was sent
};

// Ties one message to its text. Text points at storage that lasts for the whole run, so nothing
// has to free it.
struct ExchangeMessageText {
    ExchangeMessage Message;
    const char* Text;
};

inline constexpr ExchangeMessageText ExchangeMessages[] = {
    {ExchangeMessage::BusyFeed,
     "Menu update in progress, please wait 10 seconds before trying again.  If you get this "
     "message again, select \"Reset Connection\" from the \"Help\" menu."},
    {ExchangeMessage::BusyVote,
     "Submission in progress, please wait 10 seconds before trying again.If you get this "
     "message again, select \"Reset Connection\" from the \"Help\" menu."},
    {ExchangeMessage::BusyUpdate,
     "Doing requested update, please wait 10 seconds before trying again.If you get this "
     "message again, select \"Reset Connection\" from the \"Help\" menu."},
    {ExchangeMessage::Startup,
     "No winsock startup.  Check your connection and select \"Reset Connection\" under the "
     "\"Help\" submenu and then try again."},
    {ExchangeMessage::Connection, ConnectionMessage},
    {ExchangeMessage::Socket,
     "No socket created.  Check your connection and select \"Reset Connection\" under the "
     "\"Help\" submenu and then try again."},
    {ExchangeMessage::Address,
     "Null IP error.  Check your connection and select \"Reset Connection\" under the \"Help\" "
     "submenu and then try again."},
    {ExchangeMessage::Select,
     "No winsock select.  Check your connection and select \"Reset Connection\" under the "
     "\"Help\" submenu and then try again."},
    {ExchangeMessage::Connect,
     "Connect error.  Check your internet connection and firewall settings as possible "
     "causes.  Otherwise please email for help through the \"Email Us\"selection under the "
     "\"Help\" menu."},
    {ExchangeMessage::ServerStatus,
     "Server status response %s.  In most cases your messages will be be transmitted anyway.  "
     "If you would like technical assistance, please contact us through the \"Email "
     "Us\"selection under the \"Help\" menu."},
    {ExchangeMessage::ReadStatus, "Read Error"},
    {ExchangeMessage::CloseStatus, "Close Error"},
    {ExchangeMessage::Secure,
     "Secure connection error.  The server could not prove that it is the organisation's "
     "server, so nothing was sent.  Check your connection and select \"Reset Connection\" under "
     "the \"Help\" submenu and then try again."},
};

// Searches the table from the top and returns the first match. The ServerStatus text comes back
// with its %s still in place, so the caller has to format it with the status token before showing
// it.
constexpr const char* ExchangeMessageOf(ExchangeMessage message) {
    for (const ExchangeMessageText& entry : ExchangeMessages)
        if (entry.Message == message)
            return entry.Text;
    // Reached only for a value that has no entry; returning an empty text means the result is
    // never null.
    return "";
}

// The server-status message is formatted into a buffer of this size.
inline constexpr int ServerStatusMessageSize = 1024;

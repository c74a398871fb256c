// The vote's form body, its POST request and the web-link form of the same body.
#pragma once
#include <cstddef>

#include "deployment_settings.h"
#include "model/action_slots.h"
#include "model/activist.h"

// The largest vote body the server takes and the program sends (a deployment setting).
inline constexpr size_t VoteBodyMax = settings::VoteBodyMax;

// What a vote body is made of. nullptr counts as an empty text (Contact: an empty record),
// except Friends, where it means that no list is stored.
struct VoteFormInput {
    const Activist* Contact;
    int VoteChoice; // 1 Yes, anything else No
    const char* QuestionCode;
    const char* RecipientCode[RecipientTotal];
    bool RecipientChecked[RecipientTotal]; // a box the page did not create counts as unchecked
    bool Posting;                          // false: web link (no comments, no friends)
    const char* Comments;                  // posting only; sent also when empty
    const char* Friends;                   // posting only; nullptr when no list is stored
    const char* QLink;
};

// Bytes BuildVoteBody may need for this input, terminator included (three bytes for every
// byte that is encoded).
size_t VoteBodyCapacity(const VoteFormInput& input);
// Builds the body: the pairs email .. qlink, each followed by "&", then "tref=voxmain&lf=1".
// Every text that comes from the user, the registry or the server is percent-encoded, the
// recipient codes included, so that none can add pairs or end the request. Returns the
// body's length, or 0 when capacity is too small (nothing is written past capacity).
size_t BuildVoteBody(char* destination, size_t capacity, const VoteFormInput& input);

// Bytes of the POST request for a body of bodyLength bytes, terminator included.
size_t VotePostCapacity(size_t bodyLength, const char* hostPort);
// The POST header (Host: hostPort, Content-length: bodyLength), then the bodyLength bytes of
// body. Returns the length, or 0 if it does not fit.
size_t BuildVotePost(char* destination, size_t capacity, const char* body, size_t bodyLength,
                     const char* hostPort);
// site ("https://host" or "http://host:port") + "/cgi-bin/forward.cgi?" + body; same contract.
size_t WebLinkCapacity(size_t bodyLength, const char* site);
size_t BuildWebLink(char* destination, size_t capacity, const char* body, const char* site);

// The vote's form body, its POST request and the web-link form of the same body.
#pragma once
#include <cstddef>

#include "actions/action_slots.h"
#include "contacts/activist.h"

struct VoteFormInput {
    const Activist* Contact;
    int VoteChoice; // 1 Yes, 0 No
    const char* QuestionCode;
    const char* RecipientCode[RecipientTotal];
    bool RecipientChecked[RecipientTotal]; // a box the page did not create counts as unchecked
    bool Posting;                          // false: web link (no comments, no friends)
    const char* Comments;                  // posting only; sent also when empty
    const char* Friends;                   // posting only; nullptr when no list is stored
    const char* QLink;
};

// Bytes BuildVoteBody needs for this input, terminator included (three bytes for every
// encoded byte).
size_t VoteBodyCapacity(const VoteFormInput& input);
// Builds the body; returns its length, or 0 when capacity is too small (nothing is written
// past capacity).
size_t BuildVoteBody(char* destination, size_t capacity, const VoteFormInput& input);

// Bytes of the POST request for a body of bodyLength bytes, terminator included.
size_t VotePostCapacity(size_t bodyLength, const char* hostPort);
// The POST header with Content-length, then the body. Returns the length, or 0 if it does not
// fit.
size_t BuildVotePost(char* destination, size_t capacity, const char* body, size_t bodyLength,
                     const char* hostPort);
// "http://" + webHost + "/cgi-bin/forward.cgi?" + body; same contract.
size_t WebLinkCapacity(size_t bodyLength, const char* webHost);
size_t BuildWebLink(char* destination, size_t capacity, const char* body, const char* webHost);

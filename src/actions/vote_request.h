// The vote's body as a request to post or as a web link.
#pragma once

void CmdFullWebPage(int command);
// Builds the vote body in web-link mode (webLink 1: the link into vote.WebLink, then opened in
// the browser) or for posting (the request text into the exchange's RequestBuffer, and what it
// was built for into vote.Submitted*). Returns false when memory is short.
bool BuildVoteRequest(int webLink);
// True when the vote on the page, posted, would have a body larger than the server takes.
bool VoteBodyTooLarge();

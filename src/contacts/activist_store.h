// The activist records listed from the registry.
#pragma once

#include "model/activist.h"

// The records of enumeration index 0 and 1 of the activists key, in that order. A name of 128 or
// more characters is skipped. An enumeration error shows the system's text for it and ends the
// listing.
struct ActivistListing {
    int Count;
    char Address[2][ActivistFieldSize];
};
ActivistListing ListActivists();

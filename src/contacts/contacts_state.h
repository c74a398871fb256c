// The current activist and the contact form's bookkeeping.
#pragma once

#include "contacts/activist.h"

struct ContactsState {
    Activist CurrentActivist;
    char LoadedEmail[ActivistFieldSize];
    int EmailChanged;
    int ContactLoaded;
};
extern ContactsState contacts;

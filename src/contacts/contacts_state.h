// The current activist and the contact form's bookkeeping.
#pragma once

#include "model/activist.h"

struct ContactsState {
    Activist CurrentActivist;
    char LoadedEmail[ActivistFieldSize];
    int EmailChanged;
    int ContactLoaded;
    // The list box's own procedure, which ActivistListProc passes messages on to.
    void* ListBoxProc;
};
extern ContactsState contacts;

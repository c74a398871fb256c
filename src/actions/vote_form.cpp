#include "actions/vote_form.h"

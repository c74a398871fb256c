/*
 * Decides by product name and version text whether an update supersedes the running program.
 */
#include "model/release.h"

#include <cstring>

#include "model/program_identity.h"
#include "text/text_routines.h"

// Equal versions give false; "1.10" against "1.09" gives true.
bool IsNewerReleaseOfThisProgram(const char* productName, const char* version) {
    if (!productName || !version || strcmp(productName, VOX_PRODUCT_NAME) != 0)
        return false;
    // +1: the running version sorts before the update's.
    return CompareText(VOX_PROGRAM_VERSION, version) == 1;
}

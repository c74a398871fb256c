/* The program's name, version and organisation, as its code and its version resource carry them.
   Plain macros, because the resource compiler reads this file too. */
#ifndef VOX_PROGRAM_IDENTITY_H
#define VOX_PROGRAM_IDENTITY_H

#define VOX_PRODUCT_NAME "Voxtally"
#define VOX_PROGRAM_VERSION "1.09"
/* The version as the resource's binary fields hold it: 1.09 is 1, 9, 0, 0. */
#define VOX_PROGRAM_VERSION_FIELDS 1, 9, 0, 0
#define VOX_COMPANY_NAME "Narvel"
/* As the pages' rights line says it. */
#define VOX_LEGAL_COPYRIGHT "Copyright (c) 2026 Narvel. All rights reserved."

#endif

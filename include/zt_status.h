/* Status codes answered by the ztarbo entry points and operations. */
#ifndef ZT_STATUS_H
#define ZT_STATUS_H

#include <stdint.h>

#define ZT_OK 0u
#define ZT_E_NOMEM 0x803fc002u       /* a host allocation failed */
#define ZT_E_INVALID 0x803fc003u     /* null or wrong handle, kind, id, buffer too small, module missing */
#define ZT_E_NOTASK 0x803fc009u      /* no host task to wait on */
#define ZT_E_NOTPREPARED 0x82fff0ccu /* graph not prepared for the algorithm requested */
#define ZT_E_NOBASIS 60u             /* no basis of the linear program could be constructed */

/* Message severities. */
#define ZT_SEV_TRACE 0
#define ZT_SEV_NOTE 2
#define ZT_SEV_WARNING 3
#define ZT_SEV_ERROR 4
#define ZT_SEV_ITER_HEADER 100
#define ZT_SEV_ITER_LINE 101

#endif /* ZT_STATUS_H */

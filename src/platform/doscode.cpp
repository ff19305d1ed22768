// Host errors to DOS result codes (the table in dosfile.h).
#include <cerrno>

#include "platform/dosinternal.h"
#include "platform/pc.h"

static uint16_t Critical(uint8_t di, uint16_t code) {
    RaiseCriticalError(di); // what the handler answers changes nothing: the request failed
    return code;
}

// A switch over the host's errors and DOS's codes, long because the table is.
uint16_t DosCode(Op op, int err) {
    switch (err) {
    case EROFS:
        return Critical(0x00, 19);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ENOTCONN:
        return Critical(0x02, 21);
    case EIO:
        if (op == Op::Read) return Critical(0x0B, 30);
        if (op == Op::Write) return Critical(0x0A, 29);
        return Critical(0x0C, 31);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return 101;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
        return 5;
    case ENOENT:
        return op == Op::List ? 3 : 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return 3;
    default:
        break;
    }
    switch (op) {
    case Op::Read:
        return 100;
    case Op::Write:
        return 101;
    case Op::List:
        return 3;
    default:
        return 5;
    }
}

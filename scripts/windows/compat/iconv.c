/* iconv, localcharset and UTF-8 file names for the Windows build of the C
 * libraries that expect a POSIX system (see iconv.h and utf8_paths.h). */
#include "iconv.h"
#include "localcharset.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

/* UTF-16 is converted here, not by the system: it has no code page of its
 * own for MultiByteToWideChar. */
enum { kUtf16LittleEndian = 1200 };

struct converter {
    unsigned from;
    unsigned to;
};

/* A code page number for an iconv name, or 0 when it is not one we know. */
static unsigned code_page_of(const char *name) {
    static const struct {
        const char *name;
        unsigned code_page;
    } named[] = {
        {"UTF-8", CP_UTF8},
        {"UTF8", CP_UTF8},
        {"UTF-16LE", kUtf16LittleEndian},
        {"UCS-2LE", kUtf16LittleEndian},
        {"ASCII", 20127},
        {"US-ASCII", 20127},
        {"MacRoman", 10000},
        {"MACINTOSH", 10000},
        {"GBK", 936},
        {"GB2312", 936},
        {"GB18030", 54936},
        {"BIG5", 950},
        {"SHIFT_JIS", 932},
        {"EUC-KR", 949},
        {"ISO-8859-1", 28591},
        {"LATIN1", 28591},
    };
    size_t i;
    const char *digits = NULL;
    if (!name)
        return 0;
    for (i = 0; i < sizeof named / sizeof named[0]; ++i)
        if (_stricmp(name, named[i].name) == 0)
            return named[i].code_page;
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p'))
        digits = name + 2;
    else if (_strnicmp(name, "WINDOWS-", 8) == 0)
        digits = name + 8;
    if (digits && *digits) {
        char *end = NULL;
        unsigned long number = strtoul(digits, &end, 10);
        if (*end == '\0' && number > 0 && number < 65536 && IsValidCodePage((UINT)number))
            return (unsigned)number;
    }
    return 0;
}

iconv_t iconv_open(const char *to_code, const char *from_code) {
    struct converter *c;
    unsigned to = code_page_of(to_code), from = code_page_of(from_code);
    if (!to || !from) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    c = (struct converter *)malloc(sizeof *c);
    if (!c) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    c->from = from;
    c->to = to;
    return c;
}

int iconv_close(iconv_t cd) {
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}

/* How many bytes the next character takes in the source, 0 when the bytes
 * left do not finish it. */
static size_t next_character_length(unsigned code_page, const unsigned char *p, size_t left) {
    size_t need = 1;
    if (code_page == kUtf16LittleEndian) {
        need = 2;
        if (left >= 2) {
            unsigned unit = (unsigned)p[0] | ((unsigned)p[1] << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF)
                need = 4;
        }
    } else if (code_page == CP_UTF8) {
        /* A stray continuation byte or a lead byte UTF-8 no longer has is
         * one bad character, not the start of a longer one. */
        if (p[0] >= 0xF8 || (p[0] >= 0x80 && p[0] < 0xC0))
            need = 1;
        else if (p[0] >= 0xF0)
            need = 4;
        else if (p[0] >= 0xE0)
            need = 3;
        else if (p[0] >= 0xC0)
            need = 2;
    } else if (code_page == 54936) {
        /* GB18030: two bytes, or four when the second is a digit. */
        if (p[0] >= 0x81 && p[0] <= 0xFE)
            need = (left >= 2 && p[1] >= 0x30 && p[1] <= 0x39) ? 4 : 2;
    } else if (IsDBCSLeadByteEx(code_page, p[0])) {
        need = 2;
    }
    return left >= need ? need : 0;
}

/* One character to UTF-16: its units, or 0 when the bytes are not a
 * character of the code page. */
static int decode(unsigned code_page, const unsigned char *p, size_t length, wchar_t units[2]) {
    if (code_page == kUtf16LittleEndian) {
        units[0] = (wchar_t)(p[0] | (p[1] << 8));
        if (length == 4) {
            units[1] = (wchar_t)(p[2] | (p[3] << 8));
            if (units[1] < 0xDC00 || units[1] > 0xDFFF)
                return 0;
            return 2;
        }
        return (units[0] >= 0xDC00 && units[0] <= 0xDFFF) ? 0 : 1;
    }
    return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, (const char *)p, (int)length, units, 2);
}

/* The character in the target code page: its byte count, 0 when the code
 * page has no such character. */
static int encode(unsigned code_page, const wchar_t *units, int count, char *bytes, int room) {
    if (code_page == kUtf16LittleEndian) {
        int i;
        for (i = 0; i < count; ++i) {
            bytes[2 * i] = (char)(units[i] & 0xFF);
            bytes[2 * i + 1] = (char)((units[i] >> 8) & 0xFF);
        }
        return 2 * count;
    }
    if (code_page == CP_UTF8 || code_page == 54936)
        return WideCharToMultiByte(code_page, WC_ERR_INVALID_CHARS, units, count, bytes, room, NULL, NULL);
    {
        BOOL replaced = FALSE;
        int written =
            WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, units, count, bytes, room, NULL, &replaced);
        return replaced ? 0 : written;
    }
}

size_t iconv(iconv_t cd, char **in, size_t *in_left, char **out, size_t *out_left) {
    const struct converter *c = (const struct converter *)cd;
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return (size_t)-1;
    }
    /* No shift state in these code pages: a reset has nothing to do. */
    if (!in || !*in)
        return 0;
    while (*in_left > 0) {
        const unsigned char *p = (const unsigned char *)*in;
        wchar_t units[2];
        char bytes[16];
        int count, written;
        size_t length = next_character_length(c->from, p, *in_left);
        if (length == 0) {
            errno = EINVAL;
            return (size_t)-1;
        }
        count = decode(c->from, p, length, units);
        if (count <= 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        written = encode(c->to, units, count, bytes, (int)sizeof bytes);
        if (written <= 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        if ((size_t)written > *out_left) {
            errno = E2BIG;
            return (size_t)-1;
        }
        memcpy(*out, bytes, (size_t)written);
        *out += written;
        *out_left -= (size_t)written;
        *in += length;
        *in_left -= length;
    }
    return 0;
}

const char *locale_charset(void) {
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}

/* A UTF-8 string as UTF-16, or NULL; the caller frees it. */
static wchar_t *wide_from_utf8(const char *text) {
    wchar_t *wide;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    if (length <= 0)
        return NULL;
    wide = (wchar_t *)malloc(sizeof(wchar_t) * (size_t)length);
    if (wide && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, length) != length) {
        free(wide);
        wide = NULL;
    }
    return wide;
}

FILE *quenmori_utf8_fopen(const char *path, const char *mode) {
    FILE *file = NULL;
    wchar_t *wide_path = wide_from_utf8(path);
    wchar_t *wide_mode = wide_from_utf8(mode);
    if (wide_path && wide_mode)
        file = _wfopen(wide_path, wide_mode);
    else
        errno = EINVAL;
    free(wide_path);
    free(wide_mode);
    return file;
}

int quenmori_utf8_stat(const char *path, void *buffer, size_t size) {
    int result;
    struct _stat64 wide_buffer;
    wchar_t *wide_path = wide_from_utf8(path);
    if (!wide_path) {
        errno = ENOENT;
        return -1;
    }
    result = _wstat64(wide_path, &wide_buffer);
    free(wide_path);
    if (result != 0)
        return result;
    if (size == sizeof(struct _stat64)) {
        memcpy(buffer, &wide_buffer, sizeof wide_buffer);
    } else if (size == sizeof(struct _stat64i32)) {
        struct _stat64i32 *small = (struct _stat64i32 *)buffer;
        memset(small, 0, sizeof *small);
        small->st_dev = wide_buffer.st_dev;
        small->st_ino = wide_buffer.st_ino;
        small->st_mode = wide_buffer.st_mode;
        small->st_nlink = wide_buffer.st_nlink;
        small->st_uid = wide_buffer.st_uid;
        small->st_gid = wide_buffer.st_gid;
        small->st_rdev = wide_buffer.st_rdev;
        small->st_size = (_off_t)wide_buffer.st_size;
        small->st_atime = wide_buffer.st_atime;
        small->st_mtime = wide_buffer.st_mtime;
        small->st_ctime = wide_buffer.st_ctime;
    } else {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

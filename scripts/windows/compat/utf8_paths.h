/* Forced into the C libraries that open files by name (FreeXL, libmdb): their
 * paths arrive as UTF-8 and are opened through the wide-character functions,
 * so a folder such as C:\诊所\数据 works whatever the ANSI code page is. */
#ifndef QUENMORI_COMPAT_UTF8_PATHS_H
#define QUENMORI_COMPAT_UTF8_PATHS_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif

FILE *quenmori_utf8_fopen(const char *path, const char *mode);
/* The size tells which of the C library's stat structures the caller has
 * (64-bit sizes or not, by _FILE_OFFSET_BITS). */
int quenmori_utf8_stat(const char *path, void *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#define fopen(path, mode) quenmori_utf8_fopen((path), (mode))
#define fopen64(path, mode) quenmori_utf8_fopen((path), (mode))
/* mingw makes stat a name for _stat64 when asked for 64-bit offsets. */
#undef stat
#define stat(path, buffer) quenmori_utf8_stat((path), (buffer), sizeof *(buffer))

#endif

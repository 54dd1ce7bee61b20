/* libmyutil: small wrappers of the C library's standard I/O. The program
   carries it with the media libraries and writes and deletes it with them;
   nothing loads it. */
#include <stdarg.h>
#include <stdio.h>

FILE* myutil_fopen(const char* path, const char* mode) { return fopen(path, mode); }
int myutil_fclose(FILE* file) { return fclose(file); }
size_t myutil_fread(void* buffer, size_t size, size_t count, FILE* file) { return fread(buffer, size, count, file); }
size_t myutil_fwrite(const void* buffer, size_t size, size_t count, FILE* file) {
  return fwrite(buffer, size, count, file);
}
int myutil_fseek(FILE* file, long offset, int whence) { return fseek(file, offset, whence); }
long myutil_ftell(FILE* file) { return ftell(file); }
int myutil_fflush(FILE* file) { return fflush(file); }
int myutil_fprintf(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = vfprintf(file, format, args);
  va_end(args);
  return written;
}

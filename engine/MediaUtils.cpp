/*
 * Turns codes, times and wide text into strings and back, keeping no state between calls. VFmt
 * does the printf work; Fmt wraps it, and ErrorText, FormatTime and TimeZoneText build their
 * results with Fmt. LocalOffsetSeconds feeds both TimeZoneText and UnixTimeToLocal, while
 * AppendUTF8 is the encoder under ToUTF8 and FromUTF8 decodes by itself. From the FFmpeg headers
 * it takes a type and a constant but calls no library function, so these helpers work before the
 * libraries are loaded, for instance to word an error.
 */
#include "engine/MediaUtils.h"

#include <cstdio>
#include <ctime>
#include <iterator>

extern "C" {
#include <libavutil/avutil.h>
}

namespace zv::engine {
namespace {

// text points at a string literal, so the table is built at compile time and its texts are never
// freed.
struct ErrorRow {
  int code;
  const char* text;
};

// Library tags, socket codes (minus the socket error number) and errno codes.
constexpr ErrorRow ErrorTable[] = {
    {-1481985528, "Muxer not found"},
    {-1414549496, "Option not found"},
    {-1414092869, "Immediate exit requested"},
    {-1381258232, "Stream not found"},
    {-1330794744, "Protocol not found"},
    {-1313558101, "Unknown error occurred"},
    {-1296385272, "Demuxer not found"},
    {-1279870712, "Filter not found"},
    {-1179861752, "Bitstream filter not found"},
    {-1163346256, "Not yet implemented in FFmpeg, patches welcome"},
    {-1129203192, "Encoder not found"},
    {-1128613112, "Decoder not found"},
    {-1094995529, "Invalid data found when processing input"},
    {-558323010, "Internal bug"},
    {-541478725, "End of file"},
    {-11004, "WSANO_DATA"},
    {-11003, "WSANO_RECOVERY"},
    {-11002, "WSATRY_AGAIN"},
    {-11001, "WSAHOST_NOT_FOUND"},
    {-10112, "WSAEREFUSED"},
    {-10111, "WSA_E_CANCELLED"},
    {-10110, "WSA_E_NO_MORE"},
    {-10109, "WSATYPE_NOT_FOUND"},
    {-10108, "WSASERVICE_NOT_FOUND"},
    {-10107, "WSASYSCALLFAILURE"},
    {-10106, "WSAEPROVIDERFAILEDINIT"},
    {-10105, "WSAEINVALIDPROVIDER"},
    {-10104, "WSAEINVALIDPROCTABLE"},
    {-10103, "WSAECANCELLED"},
    {-10102, "WSAENOMORE"},
    {-10101, "WSAEDISCON"},
    {-10093, "WSANOTINITIALISED"},
    {-10092, "WSAVERNOTSUPPORTED"},
    {-10091, "WSASYSNOTREADY"},
    {-10071, "Object is remote"},
    {-66, "Object is remote"},
    {-10070, "Stale NFS file handle"},
    {-116, "Stale NFS file handle"},
    {-10069, "Quota exceeded"},
    {-122, "Quota exceeded"},
    {-10068, "Too many users"},
    {-87, "Too many users"},
    {-10067, "WSAEPROCLIM"},
    {-10066, "Directory not empty"},
    {-39, "Directory not empty"},
    {-10065, "No route to host"},
    {-113, "No route to host"},
    {-10064, "Host is down"},
    {-112, "Host is down"},
    {-10063, "File name too long"},
    {-36, "File name too long"},
    {-10062, "Too many symbolic links encountered"},
    {-40, "Too many symbolic links encountered"},
    {-10061, "Connection refused"},
    {-111, "Connection refused"},
    {-10060, "Connection timed out"},
    {-110, "Connection timed out"},
    {-10059, "Too many references: cannot splice"},
    {-109, "Too many references: cannot splice"},
    {-10058, "Cannot send after transport endpoint shutdown"},
    {-108, "Cannot send after transport endpoint shutdown"},
    {-10057, "Transport endpoint is not connected"},
    {-107, "Transport endpoint is not connected"},
    {-10056, "Transport endpoint is already connected"},
    {-106, "Transport endpoint is already connected"},
    {-10055, "No buffer space available"},
    {-105, "No buffer space available"},
    {-10054, "Connection reset by peer"},
    {-104, "Connection reset by peer"},
    {-10053, "Software caused connection abort"},
    {-103, "Software caused connection abort"},
    {-10052, "Network dropped connection because of reset"},
    {-102, "Network dropped connection because of reset"},
    {-10051, "Network is unreachable"},
    {-101, "Network is unreachable"},
    {-10050, "Network is down"},
    {-100, "Network is down"},
    {-10049, "Cannot assign requested address"},
    {-99, "Cannot assign requested address"},
    {-10048, "Address already in use"},
    {-98, "Address already in use"},
    {-10047, "Address family not supported by protocol"},
    {-97, "Address family not supported by protocol"},
    {-10046, "Protocol family not supported"},
    {-96, "Protocol family not supported"},
    {-10045, "Operation not supported on transport endpoint"},
    {-95, "Operation not supported on transport endpoint"},
    {-10044, "Socket type not supported"},
    {-94, "Socket type not supported"},
    {-10043, "Protocol not supported"},
    {-93, "Protocol not supported"},
    {-10042, "Protocol not available"},
    {-92, "Protocol not available"},
    {-10041, "Protocol wrong type for socket"},
    {-91, "Protocol wrong type for socket"},
    {-10040, "Message too long"},
    {-90, "Message too long"},
    {-10039, "Destination address required"},
    {-89, "Destination address required"},
    {-10038, "Socket operation on non-socket"},
    {-88, "Socket operation on non-socket"},
    {-10037, "Operation already in progress"},
    {-114, "Operation already in progress"},
    {-10036, "Operation now in progress"},
    {-115, "Operation now in progress"},
    {-10035, "WSAEWOULDBLOCK"},
    {-10024, "Too many open files"},
    {-24, "Too many open files"},
    {-10022, "Invalid argument / Invalid data found when processing input"},
    {-22, "Invalid argument / Invalid data found when processing input"},
    {-10014, "Bad address"},
    {-14, "Bad address"},
    {-10013, "Permission denied"},
    {-13, "Permission denied"},
    {-10009, "Bad file number"},
    {-9, "Bad file number"},
    {-10004, "Interrupted function call"},
    {-4, "Interrupted function call"},
    {-131, "State not recoverable"},
    {-130, "Owner died"},
    {-129, "Key was rejected by service"},
    {-128, "Key has been revoked"},
    {-127, "Key has expired"},
    {-126, "Required key not available"},
    {-125, "Operation Canceled"},
    {-124, "Wrong medium type"},
    {-123, "No medium found"},
    {-121, "Remote I/O error"},
    {-120, "Is a named type file"},
    {-119, "No XENIX semaphores available"},
    {-118, "Not a XENIX named type file"},
    {-117, "Structure needs cleaning"},
    {-86, "Streams pipe error"},
    {-85, "Interrupted system call should be restarted"},
    {-84, "Illegal byte sequence"},
    {-83, "Cannot exec a shared library directly"},
    {-82, "Attempting to link in too many shared libraries"},
    {-81, ".lib section in a.out corrupted"},
    {-80, "Accessing a corrupted shared library"},
    {-79, "Can not access a needed shared library"},
    {-78, "Remote address changed"},
    {-77, "File descriptor in bad state"},
    {-76, "Name not unique on network"},
    {-75, "Value too large for defined data type"},
    {-74, "Not a data message"},
    {-73, "RFS specific error"},
    {-72, "Multihop attempted"},
    {-71, "Protocol error"},
    {-70, "Communication error on send"},
    {-69, "Srmount error"},
    {-68, "Advertise error"},
    {-67, "Link has been severed"},
    {-65, "Package not installed"},
    {-64, "Machine is not on the network"},
    {-63, "Out of streams resources"},
    {-62, "Timer expired"},
    {-61, "No data available"},
    {-60, "Device not a stream"},
    {-59, "Bad font file format"},
    {-57, "Invalid slot"},
    {-56, "Invalid request code"},
    {-55, "No anode"},
    {-54, "Exchange full"},
    {-53, "Invalid request descriptor"},
    {-52, "Invalid exchange"},
    {-51, "Level 2 halted"},
    {-50, "No CSI structure available"},
    {-49, "Protocol driver not attached"},
    {-48, "Link number out of range"},
    {-47, "Level 3 reset"},
    {-46, "Level 3 halted"},
    {-45, "Level 2 not synchronized"},
    {-44, "Channel number out of range"},
    {-43, "Identifier removed"},
    {-38, "Function not implemented"},
    {-37, "No record locks available"},
    {-35, "Resource deadlock would occur"},
    {-34, "Math result not representable"},
    {-33, "Math argument out of domain of func"},
    {-32, "Broken pipe"},
    {-31, "Too many links"},
    {-30, "Read-only file system"},
    {-29, "Illegal seek"},
    {-28, "No space left on device"},
    {-27, "File too large"},
    {-26, "Text file busy"},
    {-25, "Inappropriate I/O control operation / Not a typewriter"},
    {-23, "Too many open files in system / File table overflow"},
    {-21, "Is a directory"},
    {-20, "Not a directory"},
    {-19, "No such device"},
    {-18, "Cross-device link"},
    {-17, "File exists"},
    {-16, "Device or resource busy"},
    {-15, "Block device required"},
    {-12, "Not enough space / Out of memory"},
    {-11, "Resource temporarily unavailable / Try again"},
    {-10, "No child processes"},
    {-8, "Exec format error"},
    {-7, "Argument list too long"},
    {-6, "No such device or address"},
    {-5, "I/O error"},
    {-3, "No such process"},
    {-2, "No such file or directory"},
    {-1, "Operation not permitted"},
};
// Stops the build when a row is lost or added by accident; change the number together with the
// table.
static_assert(std::size(ErrorTable) == 205);

// Seconds east of UTC of the current moment.
long LocalOffsetSeconds() {
  // The offset is read afresh on each call, so a change to or from daylight saving shows up while
  // the program runs.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The _r form fills the caller's struct instead of a shared static one, so threads do not
  // overwrite each other's result.
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

void AppendUTF8(std::string& out, char32_t code) {
  // Surrogate halves and values past the Unicode range have no UTF-8 form; they become U+FFFD,
  // which comes out as the three bytes EF BF BD.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Two bytes carry 5 + 6 bits: U+00E9 gives C3 A9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 gives F0 9F 98 80.
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string VFmt(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses args up, so a second pass needs its own copy, taken before that call.
  va_copy(again, args);
  std::string text(256, '\0');
  int needed = std::vsnprintf(text.data(), text.size(), format, args);
  // A negative result is a formatting error; the function then returns an empty string.
  if (needed < 0) needed = 0;
  // needed leaves out the closing null. 255 characters just fit into the 256 bytes; 256 characters
  // do not, and the text is formatted again into 257 bytes.
  if (static_cast<size_t>(needed) >= text.size()) {
    text.assign(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
  }
  va_end(again);
  // Cuts off the null and the unused rest, so that size() is the length of the text.
  text.resize(static_cast<size_t>(needed));
  return text;
}

std::string Fmt(const char* format, ...) {
  va_list args;
  // The variable arguments are not checked at run time; the format attribute on the declaration
  // lets the compiler compare them with the format string.
  va_start(args, format);
  std::string text = VFmt(format, args);
  va_end(args);
  return text;
}

std::string ErrorText(const std::string& prefix, int code) {
  // A linear search that returns the first match. Many texts stand under two codes, such as -10061
  // and -111, so both forms of an error read alike. With prefix "Open", code -2 gives "Open: No
  // such file or directory"; -58 has no row and gives "Open: Error number -58 occurred".
  for (const ErrorRow& row : ErrorTable)
    if (row.code == code) return prefix + ": " + row.text;
  return prefix + ": " + Fmt("Error number %d occurred", code);
}

std::string FormatTime(int64_t time) {
  // The no-time mark is the smallest int64_t value and has to be caught before the arithmetic,
  // which would print it as a huge negative time.
  if (time == AV_NOPTS_VALUE) return "N/A";
  const int64_t seconds = time / 1000000;
  // Cuts to whole milliseconds and does not round, so 999999 microseconds stay .999 and never
  // carry into the seconds. A time of 3723456789 gives 3723 seconds and 456 milliseconds, printed
  // as "01:02:03.456".
  const int64_t millis = (time % 1000000) * 1000 / 1000000;
  // The precision .2 pads with zeros but cuts nothing, so 100 hours print as "100". The casts make
  // the arguments match %lld whatever type int64_t is.
  return Fmt("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(seconds / 3600),
             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
             static_cast<long long>(millis));
}

std::string TimeZoneText() {
  const long offset = LocalOffsetSeconds();
  if (offset == 0) return "UTC";
  // The sign is taken off first, because / and % would otherwise both give negative parts. An
  // offset of -12600 seconds becomes 210 minutes and prints as "UTC-03:30".
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  return Fmt("%s%s%.2ld:%.2ld", "UTC", offset > 0 ? "+" : "-", minutes / 60, minutes % 60);
}

double UnixTimeToLocal(int64_t seconds) {
  // A day has 86400 seconds, and 25569 is the number of days from 30 December 1899 to 1 January
  // 1970. With a local offset of 3600, second 0 gives 25569 + 1/24. The division is done in double
  // to keep the time of day.
  return static_cast<double>(seconds) / 86400.0 + 25569.0 + static_cast<double>(LocalOffsetSeconds()) / 86400.0;
}

int64_t FrameDuration(AVRational frameRate) {
  // Both parts must be non-zero: num is the divisor, and a zero den would give a duration of 0.
  // The product is formed in 64 bits before dividing, and the result is cut to whole microseconds:
  // 30000/1001 gives 33366.
  if (frameRate.num != 0 && frameRate.den != 0) return int64_t{1000000} * frameRate.den / frameRate.num;
  return 1000000 / 25;
}

std::string ToUTF8(std::wstring_view text) {
  std::string out;
  // One byte per character is the least the text can need; the string grows by itself when longer
  // forms come up.
  out.reserve(text.size());
  // Each wchar_t is taken as a complete code point, which fits platforms where it has 32 bits;
  // surrogate pairs are not joined.
  for (wchar_t c : text) AppendUTF8(out, static_cast<char32_t>(c));
  return out;
}

std::wstring FromUTF8(const char* text) {
  std::wstring out;
  // A null pointer counts as empty text.
  if (!text) return out;
  // Read as unsigned, since a signed char would make bytes from 0x80 up negative and upset the
  // comparisons and shifts below.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned char lead = *p;
    // The top bits of the lead byte tell how many bytes follow: 110 means one, 1110 two, 11110
    // three. A stray continuation byte or a lead from F8 up gets -1 and is invalid.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    // Keeps the payload bits of the lead byte; for C3 that is 3, and a following A9 makes it 3 *
    // 64 + 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    ++p;
    bool valid = extra >= 0;
    for (int i = 0; valid && i < extra; ++i) {
      valid = (*p & 0xC0) == 0x80;  // a lead byte or the end is left for the next round
      // p moves on only past a byte that fits. The closing null fails the test above, so a
      // sequence cut short at the end is not read beyond the text.
      if (valid) code = (code << 6) | (*p++ & 0x3F);
    }
    // A broken sequence yields one replacement character and decoding goes on at the byte that did
    // not fit: C3 41 gives U+FFFD and then "A".
    out += valid ? static_cast<wchar_t>(code) : L'\uFFFD';
  }
  return out;
}

}  // namespace zv::engine

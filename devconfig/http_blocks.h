// Numbered configuration blocks on a unit's built-in web server: a block is
// read with an HTTP/1.0 GET and written with an HTTP/1.0 POST of
// "/%04X.b2", its bytes travelling as upper-case hexadecimal text. Writes
// that change a unit are made between a login and a logout, which are POSTs
// of the login block. Every request opens and closes its own connection.
//
// A response counts when it begins with "HTTP/1.0 200 " and holds a blank
// line; the body is everything after the first blank line. A POST is
// answered with a 4-digit status word whose bytes come low byte first: the
// block number means success, anything else is a unit status.
//
// The answer is read until its Content-Length has arrived, the unit closes,
// 2500 ms have passed or - without a Content-Length - the data pauses for
// 50 ms after more than 15 bytes. Trailing spaces and line breaks after the digits are
// allowed, as web servers send them.
//
// Results: 0; 2 when no connection could be made (3000 ms connect
// time-out); 6 for a null argument; 14 when memory runs out; 1460 when the
// request could not be sent, the connection failed while reading or nothing
// arrived within 2500 ms; 4317 for a response that is not "200", has no
// blank line or a Content-Length that is no number; 13 for a body cut short
// of its Content-Length, one still arriving after 2500 ms, one holding
// anything but hexadecimal digits, or a POST body that is not exactly 4
// digits; 111 when a response grows past BLOCK_RESPONSE_LIMIT bytes; a unit
// status word as the device frames map it (170, 87, 124, 997, 4317, 5, 13).
#pragma once

#include <cstddef>
#include <cstdint>

namespace volm {

inline constexpr unsigned BLOCK_LOGIN = 0xE8A1, BLOCK_DEV_INFO = 0xE811, BLOCK_SERIAL_GET = 0xE812,
                          BLOCK_SERIAL_SET = 0xE813, BLOCK_RESTART = 0xE8EF,
                          BLOCK_UNIT_INFO = 0xE900;
inline constexpr const char* BLOCK_USER = "user";
inline constexpr const char* BLOCK_PASSWORD = "5829";

// The largest response (status line, headers and body) collected, in bytes.
// The biggest block is a few hundred bytes of text; a unit that keeps
// sending past this makes the call fail with 111 instead of letting the
// program allocate without end.
inline constexpr std::size_t BLOCK_RESPONSE_LIMIT = 64 * 1024;

// Reads a block. On success the buffer receives min(capacity, body length / 2)
// decoded bytes and the rest of it is left as it was; *count (when given)
// receives body length / 2, or 0 on failure. A body of 4 characters or fewer
// is a unit status and never a success; a body character that is not a
// hexadecimal digit gives 13 with the buffer untouched. An odd last digit is
// ignored; the caller judges whether *count is enough for it. buffer may be
// null only when capacity is 0.
int block_get(const char16_t* host, unsigned block, void* buffer, std::size_t capacity,
              std::size_t* count, std::uint16_t port = 80);

// block_get for an operation that needs the block's first size bytes: a
// body with fewer gives 13 and leaves the buffer untouched.
int block_get_whole(const char16_t* host, unsigned block, void* buffer, std::size_t size,
                    std::uint16_t port = 80);

// Writes a block: Content-Length is twice the length, the body every payload
// byte as two upper-case hexadecimal digits. payload may be null only when
// length is 0.
int block_post(const char16_t* host, unsigned block, const void* payload, std::size_t length,
               std::uint16_t port = 80);

// Posts the 32-byte login body (user name, then password, each NUL-padded to
// 16 bytes) to BLOCK_LOGIN. 6 for a null argument and 206 for a user name or
// password longer than 16 characters, both without connecting; a unit's
// "invalid parameter" (bad credentials) is reported as 5.
int block_login(const char16_t* host, const char* user, const char* password,
                std::uint16_t port = 80);

// block_login with an empty user name and password: 32 zero bytes.
int block_logout(const char16_t* host, std::uint16_t port = 80);

}  // namespace volm
